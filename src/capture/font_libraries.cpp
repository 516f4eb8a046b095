// FreeType and fontconfig, opened when the first text is drawn (the
// watermark; base/lazy_library.h): most runs of the command-line program
// draw none, and fontconfig with FreeType and their own libraries cost every
// start.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "base/lazy_library.h"

namespace {

// Both libraries are named by build-time constants. They are file-local, so only the forwarders
// below reach them.
velmora::CLazyLibrary g_freetype(VELMORA_FREETYPE_SONAME);
// fontconfig is held apart from FreeType, so each library is opened on its own, by the first call
// into it.
velmora::CLazyLibrary g_fontconfig(VELMORA_FONTCONFIG_SONAME);

}  // namespace

// Each forwarder gives the library, the function's name, its parameter list as the callers declare
// it, and the argument list passed on unchanged. The same signatures as the FreeType and
// fontconfig headers keep callers free of any change. Any function the watermark code starts to
// use must get a line here too, in the group for its library.
VELMORA_LAZY_FORWARD(g_freetype, FT_Done_Face, (FT_Face face), (face))
VELMORA_LAZY_FORWARD(g_freetype, FT_Done_FreeType, (FT_Library library), (library))
VELMORA_LAZY_FORWARD(g_freetype, FT_Get_Char_Index, (FT_Face face, FT_ULong charcode),
                     (face, charcode))
VELMORA_LAZY_FORWARD(g_freetype, FT_Init_FreeType, (FT_Library * alibrary), (alibrary))
VELMORA_LAZY_FORWARD(g_freetype, FT_Load_Glyph,
                     (FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags),
                     (face, glyph_index, load_flags))
VELMORA_LAZY_FORWARD(g_freetype, FT_New_Face,
                     (FT_Library library, const char* filepathname, FT_Long face_index,
                      FT_Face* aface),
                     (library, filepathname, face_index, aface))
VELMORA_LAZY_FORWARD(g_freetype, FT_Outline_Get_CBox, (const FT_Outline* outline, FT_BBox* acbox),
                     (outline, acbox))
VELMORA_LAZY_FORWARD(g_freetype, FT_Set_Char_Size,
                     (FT_Face face, FT_F26Dot6 char_width, FT_F26Dot6 char_height,
                      FT_UInt horz_resolution, FT_UInt vert_resolution),
                     (face, char_width, char_height, horz_resolution, vert_resolution))

VELMORA_LAZY_FORWARD(g_fontconfig, FcCharSetHasChar, (const FcCharSet* fcs, FcChar32 ucs4),
                     (fcs, ucs4))
VELMORA_LAZY_FORWARD(g_fontconfig, FcConfigSubstitute,
                     (FcConfig * config, FcPattern* p, FcMatchKind kind), (config, p, kind))
VELMORA_LAZY_FORWARD(g_fontconfig, FcDefaultSubstitute, (FcPattern * pattern), (pattern))
VELMORA_LAZY_FORWARD(g_fontconfig, FcFontSetDestroy, (FcFontSet * s), (s))
VELMORA_LAZY_FORWARD(g_fontconfig, FcFontSort,
                     (FcConfig * config, FcPattern* p, FcBool trim, FcCharSet** csp,
                      FcResult* result),
                     (config, p, trim, csp, result))
VELMORA_LAZY_FORWARD(g_fontconfig, FcInitLoadConfigAndFonts, (), ())
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternAddBool, (FcPattern * p, const char* object, FcBool b),
                     (p, object, b))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternAddInteger, (FcPattern * p, const char* object, int i),
                     (p, object, i))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternAddString,
                     (FcPattern * p, const char* object, const FcChar8* s), (p, object, s))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternCreate, (), ())
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternDestroy, (FcPattern * p), (p))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternGetCharSet,
                     (const FcPattern* p, const char* object, int n, FcCharSet** c),
                     (p, object, n, c))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternGetInteger,
                     (const FcPattern* p, const char* object, int n, int* i), (p, object, n, i))
VELMORA_LAZY_FORWARD(g_fontconfig, FcPatternGetString,
                     (const FcPattern* p, const char* object, int n, FcChar8** s),
                     (p, object, n, s))
