#include "station/document_journal.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(DocumentJournal, KeepsTheOpenDocumentAndDropsPagesNoLongerThere) {
    TempDir dir;
    const fs::path journal = DocumentJournalPath(dir / "Sys.ini");
    EXPECT_EQ(journal.filename(), "Sys.ini.open-document");
    EXPECT_FALSE(ReadDocumentJournal(journal)) << "no journal, nothing to recover";

    OpenDocumentRecord record;
    record.kind = CDocumentJob::kTif;
    record.documentPath = (dir / "BANK00044.tif").string();
    for (const char* name : {"Tmp1.jpg", "Tmp2.jpg", "Tmp3.jpg"}) {
        test::WriteFileBytes(dir / name, "page");
        record.pages.push_back((dir / name).string());
    }
    ASSERT_TRUE(WriteDocumentJournal(journal, record));
    EXPECT_EQ(ReadDocumentJournal(journal), record);

    // A page deleted before the interruption is not offered again.
    fs::remove(dir / "Tmp2.jpg");
    const std::optional<OpenDocumentRecord> recovered = ReadDocumentJournal(journal);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->pages, (std::vector<std::string>{record.pages[0], record.pages[2]}));

    // No page left: nothing to offer.
    fs::remove(dir / "Tmp1.jpg");
    fs::remove(dir / "Tmp3.jpg");
    EXPECT_FALSE(ReadDocumentJournal(journal));

    RemoveDocumentJournal(journal);
    EXPECT_FALSE(fs::exists(journal));
}

TEST(DocumentJournal, RefusesWhatItCannotReadBack) {
    TempDir dir;
    const fs::path journal = dir / "journal";
    test::WriteFileBytes(dir / "page.jpg", "page");
    const std::string page = (dir / "page.jpg").string();
    const std::string cases[] = {
        "",
        "not a journal\nPDF\n/x.pdf\n" + page + "\n",
        "velmora open document 1\nDOC\n/x.pdf\n" + page + "\n",
        "velmora open document 1\nPDF\n\n" + page + "\n",
    };
    for (const std::string& text : cases) {
        test::WriteFileBytes(journal, text);
        EXPECT_FALSE(ReadDocumentJournal(journal)) << text;
    }
    // A path with a line break would read back as two pages: never written.
    OpenDocumentRecord record{CDocumentJob::kPdf, (dir / "a.pdf").string(), {page + "\nx"}};
    EXPECT_FALSE(WriteDocumentJournal(journal, record));
}

// The merge's waiting pages are kept the same way, in their own journal,
// and a document's journal is never read as a merge's.
TEST(DocumentJournal, KeepsTheMergesWaitingPages) {
    TempDir dir;
    const fs::path journal = MergeJournalPath(dir / "Sys.ini");
    EXPECT_EQ(journal.filename(), "Sys.ini.open-merge");
    test::WriteFileBytes(dir / "Tmp1.jpg", "page");
    OpenMergeRecord record{(dir / "ID00007").string(), {(dir / "Tmp1.jpg").string()}};
    ASSERT_TRUE(WriteMergeJournal(journal, record));
    EXPECT_EQ(ReadMergeJournal(journal), record);
    EXPECT_FALSE(ReadDocumentJournal(journal));

    fs::remove(dir / "Tmp1.jpg");
    EXPECT_FALSE(ReadMergeJournal(journal)) << "no page left";
}

}  // namespace
}  // namespace velmora
