#pragma once

#include "ScriptedDialogs.h"
#include "app/EditorForm.h"
#include "app/PropertiesUnit.h"
#include "app/QtClipboard.h"
#include "tests/GraphicTestSupport.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// Test-only builders and a fixture for editor windows: a memory clipboard, scripted dialogs, a palette
// whose entries all differ, and editors freed at the end of each test.
namespace editor_test {

using libfile_test::TBytes;

// Pixel (x, y) of level Level of a pattern: differs between neighbours, levels and seeds.
inline std::uint8_t PatternPixel(int x, int y, int Level, int Seed) {
    return static_cast<std::uint8_t>(x * 3 + y * 17 + Level * 41 + Seed);
}

// A mip texture record of Width x Height with patterned pixels.
inline TBytes MipRecord(std::int32_t Width, std::int32_t Height, int Seed, const std::string& Name = "tex") {
    TBytes bytes = libfile_test::MipTexture(Name, Width, Height);
    std::size_t at = 40;
    for (int level = 0; level < 4; ++level)
        for (int y = 0; y < (Height >> level); ++y)
            for (int x = 0; x < (Width >> level); ++x)
                bytes[at++] = PatternPixel(x, y, level, Seed);
    return bytes;
}

inline std::unique_ptr<TMipMapGraphic> MipMap(std::int32_t Width, std::int32_t Height, int Seed = 0) {
    auto mip = std::make_unique<TMipMapGraphic>();
    const TBytes bytes = MipRecord(Width, Height, Seed);
    TMemoryStream stream(bytes);
    mip->LoadFromStream(stream);
    return mip;
}

// A picture with size header of Width x Height with patterned pixels.
inline TBytes PictureRecord(std::int32_t Width, std::int32_t Height, int Seed) {
    TBytes bytes;
    libfile_test::AppendI32(bytes, Width);
    libfile_test::AppendI32(bytes, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            bytes.push_back(PatternPixel(x, y, 0, Seed));
    return bytes;
}

template <class T = TFlatSizeGraphic>
std::unique_ptr<T> Picture(std::int32_t Width, std::int32_t Height, int Seed = 0) {
    auto picture = std::make_unique<T>();
    if constexpr (std::is_same_v<T, TFlatSizeGraphic>) {
        const TBytes bytes = PictureRecord(Width, Height, Seed);
        TMemoryStream stream(bytes);
        picture->LoadFromStream(stream);
    } else {
        picture->SetWidth(Width);
        picture->SetHeight(Height);
        TBytes bytes = PictureRecord(Width, Height, Seed);
        bytes.erase(bytes.begin(), bytes.begin() + 8);
        TMemoryStream stream(bytes);
        picture->LoadFromStream(stream);
    }
    return picture;
}

// The palette indices of a picture or of one level of a mip texture.
inline TBytes PixelsOf(TSubFlatGraphic& Graphic, int Level = 0) {
    if (auto* mip = dynamic_cast<TMipMapGraphic*>(&Graphic))
        return graphic_test::PixelsOf(mip->GetFlat(Level));
    return graphic_test::PixelsOf(dynamic_cast<TFlatGraphic&>(Graphic));
}

inline TBytes PatternPixels(std::int32_t Width, std::int32_t Height, int Level, int Seed) {
    TBytes bytes;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            bytes.push_back(PatternPixel(x, y, Level, Seed));
    return bytes;
}

// Red i, green 255 - i, blue i * 7: every entry differs, so each index has a colour of its own.
inline std::array<std::uint8_t, 3> DistinctColour(int i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i * 7)};
}

// Settings objects made from an empty store, so each test sets the values it needs.
class TEditorSettings {
public:
    TEditorSettings() {
        TRegIniFile store(QString::fromStdString(FDir.File("settings.ini")));
        SettingsRegistry = &store;
        FEditor = std::make_unique<TEditorProperties>();
        FMain = std::make_unique<TMainFormProperties>();
        FBrowser = std::make_unique<TBrowserProperties>();
        SettingsRegistry = nullptr;
        FBrowser->UseWadPalette = 0;
        EditorProperties = FEditor.get();
        MainFormProperties = FMain.get();
        BrowserProperties = FBrowser.get();
    }
    ~TEditorSettings() {
        EditorProperties = nullptr;
        MainFormProperties = nullptr;
        BrowserProperties = nullptr;
    }
    TEditorProperties& Editor() { return *FEditor; }
    TMainFormProperties& Main() { return *FMain; }

private:
    TTempDir FDir;
    std::unique_ptr<TEditorProperties> FEditor;
    std::unique_ptr<TMainFormProperties> FMain;
    std::unique_ptr<TBrowserProperties> FBrowser;
};

class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() : FPreviousClipboard(SetClipboard(&Clip)) {
        (void)graphic_test::kFormatsRegistered;
        Palette = graphic_test::NewPalette(DistinctColour);
    }
    ~EditorFixture() override {
        for (QPointer<TfEditorForm>& editor : FEditors)
            delete editor.data();
        TMy256Palette::Release(Palette);
        SetClipboard(FPreviousClipboard);
    }

    // A new editor without a browser owner, given the test palette and, when there is one, Graphic.
    TfEditorForm* NewEditor(std::unique_ptr<TSubFlatGraphic> Graphic = nullptr,
                            TFormBrowser* Owner = nullptr) {
        auto* editor = new TfEditorForm(Owner);
        FEditors.emplace_back(editor);
        editor->SetPalette(Palette);
        editor->SetItemName("item");
        if (Graphic) editor->SetMyGraphic(std::move(Graphic));
        return editor;
    }

    TEditorSettings Settings;
    TScriptedDialogs Dialogs;
    TMemoryClipboard Clip;
    TMy256Palette* Palette = nullptr;

private:
    TClipboard* FPreviousClipboard;
    std::vector<QPointer<TfEditorForm>> FEditors;
};

} // namespace editor_test
