// libharu, opened when the first PDF is written (base/lazy_library.h): most
// runs of the command-line program write none.
#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include "base/lazy_library.h"

namespace {

// The single library object that every forward below names. It sits in an unnamed namespace, so no
// other file can reach it except through these functions. It is a namespace-scope object, so its
// construction order relative to other files' static objects is unspecified by the language.
velmora::CLazyLibrary g_hpdf(VELMORA_HPDF_SONAME);

}  // namespace

// Each line gives a libharu function's name, its parameter list as declared in hpdf.h,
// hpdf_objects.h or hpdf_streams.h, and then the same parameter names in the same order as the
// arguments passed on. A new function needs one more such line, with the second list repeating the
// first list's names.
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_AddPage, (HPDF_Doc pdf), (pdf))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Dict_Add, (HPDF_Dict dict, const char* key, void* obj),
                     (dict, key, obj))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Dict_GetItem,
                     (HPDF_Dict dict, const char* key, HPDF_UINT16 obj_class),
                     (dict, key, obj_class))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Free, (HPDF_Doc pdf), (pdf))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_GetCurrentPage, (HPDF_Doc pdf), (pdf))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_GetFont,
                     (HPDF_Doc pdf, const char* font_name, const char* encoding_name),
                     (pdf, font_name, encoding_name))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Image_GetHeight, (HPDF_Image image), (image))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Image_GetWidth, (HPDF_Image image), (image))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_LoadJpegImageFromFile, (HPDF_Doc pdf, const char* filename),
                     (pdf, filename))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_LoadJpegImageFromMem,
                     (HPDF_Doc pdf, const HPDF_BYTE* buffer, HPDF_UINT size), (pdf, buffer, size))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_LoadRawImageFromMem,
                     (HPDF_Doc pdf, const HPDF_BYTE* buf, HPDF_UINT width, HPDF_UINT height,
                      HPDF_ColorSpace color_space, HPDF_UINT bits_per_component),
                     (pdf, buf, width, height, color_space, bits_per_component))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_LoadTTFontFromFile,
                     (HPDF_Doc pdf, const char* file_name, HPDF_BOOL embedding),
                     (pdf, file_name, embedding))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_LoadTTFontFromFile2,
                     (HPDF_Doc pdf, const char* file_name, HPDF_UINT index, HPDF_BOOL embedding),
                     (pdf, file_name, index, embedding))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_MemStream_FreeData, (HPDF_Stream stream), (stream))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_New, (HPDF_Error_Handler user_error_fn, void* user_data),
                     (user_error_fn, user_data))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_BeginText, (HPDF_Page page), (page))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_DrawImage,
                     (HPDF_Page page, HPDF_Image image, HPDF_REAL x, HPDF_REAL y, HPDF_REAL width,
                      HPDF_REAL height),
                     (page, image, x, y, width, height))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_EndText, (HPDF_Page page), (page))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_GetHeight, (HPDF_Page page), (page))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_GSave, (HPDF_Page page), (page))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_GRestore, (HPDF_Page page), (page))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_Concat,
                     (HPDF_Page page, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d,
                      HPDF_REAL x, HPDF_REAL y),
                     (page, a, b, c, d, x, y))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetFontAndSize,
                     (HPDF_Page page, HPDF_Font font, HPDF_REAL size), (page, font, size))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetHeight, (HPDF_Page page, HPDF_REAL value), (page, value))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetHorizontalScalling, (HPDF_Page page, HPDF_REAL value),
                     (page, value))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetTextMatrix,
                     (HPDF_Page page, HPDF_REAL a, HPDF_REAL b, HPDF_REAL c, HPDF_REAL d,
                      HPDF_REAL x, HPDF_REAL y),
                     (page, a, b, c, d, x, y))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetTextRenderingMode,
                     (HPDF_Page page, HPDF_TextRenderingMode mode), (page, mode))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_SetWidth, (HPDF_Page page, HPDF_REAL value), (page, value))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_ShowText, (HPDF_Page page, const char* text), (page, text))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Page_TextWidth, (HPDF_Page page, const char* text), (page, text))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_SaveToFile, (HPDF_Doc pdf, const char* file_name),
                     (pdf, file_name))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_SetCompressionMode, (HPDF_Doc pdf, HPDF_UINT mode), (pdf, mode))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_SetPageMode, (HPDF_Doc pdf, HPDF_PageMode mode), (pdf, mode))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_Stream_WriteStr, (HPDF_Stream stream, const char* value),
                     (stream, value))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_String_New,
                     (HPDF_MMgr mmgr, const char* value, HPDF_Encoder encoder),
                     (mmgr, value, encoder))
VELMORA_LAZY_FORWARD(g_hpdf, HPDF_UseUTFEncodings, (HPDF_Doc pdf), (pdf))
