/*
 * Supplies what the browser tests share: a lookup for sample files that skips the test when they
 * are absent, the program's general fault message, and WAD2 libraries built from item lists,
 * including one whose operations can be made to throw. It also builds raw picture and palette
 * bytes. TBrowserFixture registers the graphic formats and swaps an in-memory clipboard in before
 * any browser exists. It owns every browser opened through Open or New, and gives static queries
 * on grid selection, enabled commands and entry ids. Its destructor frees the browsers first and
 * only then restores the previous clipboard.
 */
#pragma once

#include "ScriptedDialogs.h"
#include "app/BrowserForm.h"
#include "app/BrowserGrid.h"
#include "app/MainDataModuleUnit.h"
#include "app/QtClipboard.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibBspFileUnit.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/LibFileBuilders.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace browser_test {

using libfile_test::TBytes;
using libfile_test::TWadItem;

// The public sample file, or empty when the samples are absent.
inline std::string SamplePath(const std::string& Name) {
    // TAMSEL_FIXTURES_DIR comes from the build; returning an empty string rather than a path is
    // the signal BROWSER_SAMPLE_OR_SKIP tests for.
    const std::string path = std::string(TAMSEL_FIXTURES_DIR) + "/librequake/" + Name;
    return std::filesystem::exists(path) ? path : std::string();
}

// The trailing static_cast<void>(0) makes the macro need a semicolon like a statement; GTEST_SKIP
// returns from the enclosing function, so use it directly in a test body.
#define BROWSER_SAMPLE_OR_SKIP(var, name)                                                                    \
    const std::string var = browser_test::SamplePath(name);                                                  \
    if (var.empty()) {                                                                                       \
        GTEST_SKIP() << "sample file librequake/" << name << " is absent from TAMSEL_FIXTURES_DIR";          \
    }                                                                                                        \
    static_cast<void>(0)

// The line break of the program's messages: a line feed, then a carriage return.
inline std::string GeneralFault(const std::string& Where) {
    // Where leads the text, e.g. GeneralFault("Paste") begins "Paste error : " and continues with
    // the fixed two-line advice.
    return Where +
           " error : \n\rAn exception occured in this procedure.\n\rIt is recommended that you save your "
           "work under another name, and restart Tamsel.";
}

// A WAD2 library whose operations can be made to fail, to reach the undo paths.
class TFaultyWad : public TQuickWadFile {
public:
    // Each flag makes the matching override throw before the base call, so that call leaves the
    // library untouched; all start false, so a fresh TFaultyWad acts as a plain TQuickWadFile.
    bool FailAdd = false;
    bool FailGetEntryInfo = false;
    bool FailReplace = false;
    bool FailRemove = false;
    bool FailRename = false;
    bool FailSave = false;

    std::unique_ptr<TLibFileEntryInfo> GetEntryInfo(const std::string& id) override {
        if (FailGetEntryInfo) throw Exception("injected GetEntryInfo failure");
        return TQuickWadFile::GetEntryInfo(id);
    }
    void Add(std::string& id, std::int32_t entryType, std::unique_ptr<TMemoryStream>& stream) override {
        if (FailAdd) throw Exception("injected Add failure");
        TQuickWadFile::Add(id, entryType, stream);
    }
    void Replace(const std::string& id, std::int32_t entryType,
                 std::unique_ptr<TMemoryStream>& stream) override {
        if (FailReplace) throw Exception("injected Replace failure");
        TQuickWadFile::Replace(id, entryType, stream);
    }
    void Remove(const std::string& id) override {
        if (FailRemove) throw Exception("injected Remove failure");
        TQuickWadFile::Remove(id);
    }
    void Rename(const std::string& id, std::string& newId) override {
        if (FailRename) throw Exception("injected Rename failure");
        TQuickWadFile::Rename(id, newId);
    }
    void SaveToStream(TStream& stream) override {
        // The stream is left holding only the four signature bytes written before the throw, like
        // a save that fails part way.
        if (FailSave) {
            const char half[] = "WAD2";
            stream.Write(half, 4);
            throw EStreamError("Stream write error");
        }
        TQuickWadFile::SaveToStream(stream);
    }
};

template <class TLib = TQuickWadFile> std::unique_ptr<TLib> WadOf(const std::vector<TWadItem>& Items) {
    // Pass TFaultyWad as TLib to get a faulty library already filled with the items.
    const TBytes bytes = libfile_test::BuildWad(Items);
    TMemoryStream stream(bytes);
    auto lib = std::make_unique<TLib>();
    lib->LoadFromStream(stream);
    return lib;
}

// A picture with size header: width, height, then the pixels.
inline TBytes Picture(std::int32_t W, std::int32_t H, std::uint8_t First = 0) {
    TBytes bytes;
    // Two 32-bit sizes, then W*H bytes all equal to First; e.g. Picture(2, 3, 7) is 8 header bytes
    // plus six 7s, 14 bytes. The product is taken in size_t, not int.
    libfile_test::AppendI32(bytes, W);
    libfile_test::AppendI32(bytes, H);
    libfile_test::AppendBytes(
        bytes, libfile_test::Filled(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), First));
    return bytes;
}

// A raw 768-byte palette whose entry i is (i, 255 - i, Seed).
inline TBytes RawPalette(std::uint8_t Seed) {
    TBytes bytes;
    // E.g. with Seed 5, entry 0 is (0, 255, 5) and entry 255 is (255, 0, 5); 256 entries of 3
    // bytes make 768.
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
        bytes.push_back(static_cast<std::uint8_t>(255 - i));
        bytes.push_back(Seed);
    }
    return bytes;
}

// What every browser test stands on: the graphic formats registered, scripted dialogs, a clipboard in memory,
// a data module and a palette, all gone after the test.
class TBrowserFixture : public ::testing::Test {
protected:
    TBrowserFixture() {
        // The registrations run for every test; SetClipboard hands back the clipboard in force,
        // kept so the destructor can put it back.
        RegisterFlatGraphicFormats();
        RegisterMipMapGraphicFormats();
        RegisterPaletteGraphicFormats();
        FPreviousClipboard = SetClipboard(&Clip);
    }
    ~TBrowserFixture() override {
        // A QPointer turns null if its browser was deleted elsewhere, and deleting null does
        // nothing, so only live browsers are freed here.
        for (auto& b : FBrowsers)
            delete b.data();
        SetClipboard(FPreviousClipboard);
    }

    // A browser of 800 x 600 on the library, with the test palette; the fixture frees it.
    TFormBrowser* Open(std::unique_ptr<TLibFile> Library, int Width = 800, int Height = 600) {
        auto* browser = New(Width, Height);
        browser->SetPalette(Palette.Get());
        browser->SetLibFile(Library);
        // SetLibFile takes the pointer by reference; this checks that the browser took ownership
        // and left Library empty.
        EXPECT_EQ(Library, nullptr);
        return browser;
    }
    TFormBrowser* New(int Width = 800, int Height = 600) {
        auto* browser = new TFormBrowser();
        FBrowsers.emplace_back(browser);
        browser->resize(Width, Height);
        browser->show();
        return browser;
    }
    static void Select(TFormBrowser& Browser, int Index) {
        // Index counts cells row by row: with 5 columns, index 7 is column 2, row 1. A failed
        // ASSERT here returns from Select only, not from the test.
        const int cols = Browser.Grid()->ColCount();
        ASSERT_TRUE(Browser.Grid()->SelectCell(Index % cols, Index / cols)) << "cell " << Index;
        // Recomputes the enabled commands, so Enabled reflects the new selection.
        Browser.UpdateCommandState();
    }
    static bool Enabled(const TFormBrowser& Browser, TBrowserCommand Command) {
        // BrowserCommand(Command) gives the command's bit in the EnabledCommands mask.
        return (Browser.EnabledCommands() & BrowserCommand(Command)) != 0;
    }
    static std::vector<std::string> Ids(TLibFile& Lib) {
        std::vector<std::string> ids;
        auto list = Lib.GetIdList();
        for (std::size_t i = 0; i < list->Count(); ++i)
            ids.push_back((*list)[i]);
        return ids;
    }
    static std::vector<std::string> BrowserIds(const TFormBrowser& Browser) {
        std::vector<std::string> ids;
        // Read from the browser's own entry list rather than the library, so a test can compare
        // the view with Ids(Lib).
        for (std::size_t i = 0; i < Browser.EntryInfos()->Count(); ++i)
            ids.push_back((*Browser.EntryInfos())[i]->Id);
        return ids;
    }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // Clip exists whenever it is the installed clipboard.
    TScriptedDialogs Dialogs;
    TMemoryClipboard Clip;
    TMainDataModule DataModule;
    TPaletteRef Palette = TPaletteRef::Create();

private:
    TClipboard* FPreviousClipboard = nullptr;
    // QPointer follows deletion of each browser, which the destructor relies on.
    std::vector<QPointer<TFormBrowser>> FBrowsers;
};

} // namespace browser_test
