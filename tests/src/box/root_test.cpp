// The root box and the layout of the files the library writes: a new file
// (file type, padding, open media data, movie, padding), an optimised copy
// (file type, movie, every other top-level box but free space, media data)
// and the checks that keep a box
// from being written over its neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

using mp4::platform::io::MODE_CREATE;

// A file type box with its three fields, independent of the class the
// factory gives "ftyp".
class TestFtyp : public MP4Atom {
public:
    explicit TestFtyp(MP4File& file) : MP4Atom(file, "ftyp")
    {
        major_ = new MP4StringProperty(*this, "majorBrand");
        major_->FixLength(4);
        AddProperty(major_);
        AddProperty(new MP4Integer32Property(*this, "minorVersion"));
        brands_ = new MP4StringProperty(*this, "compatibleBrands", false, false, true);
        brands_->FixLength(4);
        AddProperty(brands_);
        major_->SetValue("mp42");
        SetBrands(2);
    }
    void SetBrands(uint32_t count)
    {
        brands_->SetCount(count);
        for (uint32_t i = 0; i < count; i++)
            brands_->SetValue(i % 2 ? "isom" : "mp42", i);
    }

private:
    MP4StringProperty* major_;
    MP4StringProperty* brands_;
};

// A file object whose platform file the test can exchange, as an optimiser does.
class SwapFile : public MP4File {
public:
    File* Swap(File* file)
    {
        File* old = m_file;
        m_file = file;
        return old;
    }
};

MP4Atom* add(MP4Atom* parent, MP4Atom* child)
{
    child->SetParentAtom(parent);
    parent->AddChildAtom(child);
    return child;
}

std::vector<std::string> topLevelTypes(const std::string& path)
{
    std::vector<std::string> types;
    for (const WalkedBox& b : walkBoxes(path))
        if (b.depth == 0)
            types.push_back(b.type);
    return types;
}

TEST(RootAtom, LastMediaDataIndex)
{
    BytesFile f(cat({box("ftyp"), box("mdat"), box("moov"), box("mdat")}));
    LogCapture quiet(MP4_LOG_NONE);
    ASSERT_EQ(f.read(), "");
    EXPECT_EQ(static_cast<MP4RootAtom*>(f.root())->GetLastMdatIndex(), 3u);

    BytesFile none(cat({box("ftyp"), box("moov")}));
    ASSERT_EQ(none.read(), "");
    EXPECT_EQ(thrownText([&] { static_cast<MP4RootAtom*>(none.root())->GetLastMdatIndex(); }),
              "assert failure: (false)");
}

class OptimalWriteTest : public ::testing::Test {
protected:
    OptimalWriteTest()
    {
        moov_ = box("moov", cat({box("mvex", box("trex", zeros(24))), box("zzzz", text("kept"))}));
        udta_ = box("udta", box("zzzz"));
        // Boxes of the user's before and after the media data and the movie.
        others_ = {box("pdin", cat({zeros(4), be32(1000), be32(500)})), box("uuid", cat({zeros(15), text("1u")})),
                   box("zzzz", text("unknown")), udta_};
        source_ = dir_.file("source.mp4");
        writeFile(source_, cat({box("ftyp", text("isom")), others_[0], box("free", zeros(20)), box("mdat", text("old")),
                                others_[1], moov_, box("skip", zeros(4)), others_[2], udta_, box("ftyp", text("qt  ")),
                                box("mdat", text("samples"))}));
        file_.Open(source_.c_str(), mp4::platform::io::MODE_READ);
        LogCapture quiet(MP4_LOG_NONE);
        file_.ReadFromFile();
        root_ = static_cast<MP4RootAtom*>(file_.FindAtom(nullptr));
        target_ = dir_.file("target.mp4");
        out_ = new File(target_, MODE_CREATE);
        EXPECT_FALSE(out_->open());
        sourceFile_ = file_.Swap(out_);
    }
    ~OptimalWriteTest() override { CloseTarget(); }

    // Back to the source file; the copy is closed.
    void CloseTarget()
    {
        if (!out_)
            return;
        file_.Swap(sourceFile_);
        out_->close();
        delete out_;
        out_ = nullptr;
    }

    TempDir dir_;
    std::string source_, target_;
    Bytes moov_, udta_;
    std::vector<Bytes> others_;
    SwapFile file_;
    File* sourceFile_ = nullptr;
    File* out_ = nullptr;
    MP4RootAtom* root_ = nullptr;
};

TEST_F(OptimalWriteTest, MovieComesFirstWithItsPaddingAndOldPaddingIsDropped)
{
    root_->StartOptimalWrite();
    file_.WriteBytes(text("samples").data(), 7);
    root_->FinishOptimalWrite();
    CloseTarget();

    // The movie box has 64 KiB of free space after it for later edits; the
    // other boxes keep their order; the source's free space, its media
    // data boxes and the second file type box are gone.
    Bytes expected = cat({box("ftyp", text("isom")), moov_, box("free", zeros(64 * 1024 - 8)), others_[0],
                          others_[1], others_[2], udta_, box("mdat", text("samples"))});
    EXPECT_EQ(hex(readFile(target_)), hex(expected));
    EXPECT_EQ(topLevelTypes(target_),
              (std::vector<std::string>{"ftyp", "moov", "free", "pdin", "uuid", "zzzz", "udta", "mdat"}));
}

TEST_F(OptimalWriteTest, AMovieThatNoLongerFitsItsPlaceIsNotWrittenOverIt)
{
    root_->StartOptimalWrite();
    file_.WriteBytes(text("samples").data(), 7);
    MP4Atom* moov = file_.FindAtom("moov");
    add(moov, MP4Atom::CreateAtom(file_, moov, "zzzz"));  // 8 more bytes since it was written
    EXPECT_EQ(thrownText([&] { root_->FinishOptimalWrite(); }), "assert failure: (oldSize == newSize)");
    CloseTarget();

    // The movie box written first is intact.
    Bytes written = readFile(target_);
    Bytes head = cat({box("ftyp", text("isom")), moov_});
    ASSERT_GE(written.size(), head.size());
    EXPECT_EQ(hex(Bytes(written.begin(), written.begin() + long(head.size()))), hex(head));
}

class NewFileLayoutTest : public ::testing::Test {
protected:
    NewFileLayoutTest() { Reset(); }
    ~NewFileLayoutTest() override { Close(); }

    // A new file: a file type box, an open media data box and a generated movie box.
    void Reset()
    {
        root_.reset();
        file_ = std::make_unique<MP4File>();
        path_ = dir_.file("new.mp4");
        file_->Open(path_.c_str(), MODE_CREATE);
        root_.reset(static_cast<MP4RootAtom*>(MP4Atom::CreateAtom(*file_, nullptr, nullptr)));
        ftyp_ = static_cast<TestFtyp*>(add(root_.get(), new TestFtyp(*file_)));
        add(root_.get(), MP4Atom::CreateAtom(*file_, root_.get(), "mdat"));
        add(root_.get(), MP4Atom::CreateAtom(*file_, root_.get(), "moov"))->Generate();
    }

    // Starts the file, writes the samples, lets `change` act, finishes.
    std::string write(const std::function<void()>& change)
    {
        root_->StartWrite();
        file_->WriteBytes(text("0123456789").data(), 10);
        change();
        return thrownText([&] { root_->FinishWrite(); });
    }

    // Closes the file, so that everything written is on disk.
    void Close()
    {
        root_.reset();
        file_.reset();
    }

    std::vector<WalkedBox> topLevel()
    {
        Close();
        std::vector<WalkedBox> top;
        for (const WalkedBox& b : walkBoxes(path_))
            if (b.depth == 0)
                top.push_back(b);
        return top;
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<MP4File> file_;
    std::unique_ptr<MP4RootAtom> root_;
    TestFtyp* ftyp_ = nullptr;
};

TEST_F(NewFileLayoutTest, FileTypePaddingMediaDataMoviePadding)
{
    ASSERT_EQ(write([] {}), "<none>");
    std::vector<WalkedBox> top = topLevel();
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ((WalkedBox{"ftyp", 0, 24, 0}), top[0]);
    EXPECT_EQ((WalkedBox{"free", 24, 136, 0}), top[1]);
    EXPECT_EQ((WalkedBox{"mdat", 160, 18, 0}), top[2]);
    EXPECT_EQ(top[3].type, "moov");
    EXPECT_EQ(top[4].type, "free");
    EXPECT_EQ(top[4].size, 136u);
}

TEST_F(NewFileLayoutTest, PaddingAbsorbsAChangeOfTheFileType)
{
    struct Case {
        uint32_t brands;
        uint64_t freeOffset, freeSize;
    };
    for (Case c : {Case{3, 28, 132}, Case{1, 20, 140}}) {
        Reset();
        ASSERT_EQ(write([&] { ftyp_->SetBrands(c.brands); }), "<none>");
        std::vector<WalkedBox> top = topLevel();
        ASSERT_GE(top.size(), 3u);
        EXPECT_EQ((WalkedBox{"free", c.freeOffset, c.freeSize, 0}), top[1]) << c.brands;
        EXPECT_EQ((WalkedBox{"mdat", 160, 18, 0}), top[2]) << c.brands;
    }
}

TEST_F(NewFileLayoutTest, AFileTypeGrowingPastThePaddingIsRefused)
{
    std::string error = write([&] { ftyp_->SetBrands(2 + 33); });
    EXPECT_EQ(error, "the file type box grew to 156 bytes, more than the padding after it can absorb");
    // The media data header was not overwritten.
    Close();
    Bytes written = readFile(path_);
    ASSERT_GE(written.size(), 168u);
    EXPECT_EQ(hex(Bytes(written.begin() + 160, written.begin() + 168)), "000000006d646174");
}

TEST_F(NewFileLayoutTest, WithoutFileTypeTheMediaDataComesFirst)
{
    root_->DeleteChildAtom(0);
    delete ftyp_;
    ASSERT_EQ(write([] {}), "<none>");
    std::vector<WalkedBox> top = topLevel();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ((WalkedBox{"mdat", 0, 18, 0}), top[0]);
    EXPECT_EQ(top[1].type, "moov");
}

}  // namespace
}  // namespace vantrel::test::tree
