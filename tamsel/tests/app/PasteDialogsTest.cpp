/*
 * Drives the two paste dialogs through the editor fixture. Each case queues a handler on the
 * fixture's scripted dialogs, and that handler inspects the shown dialog and clicks its radio
 * buttons. Its return value stands for the user's OK or Cancel. The editor call then goes on with
 * that choice, and the test compares the editor's graphic, the graphic handed in and any message
 * with the row's expectations. Two more tests build the flat-into-mipmap dialog directly to check
 * how its level group hides and restores button states, and how both dialogs size themselves.
 */
#include "EditorTestSupport.h"
#include "app/PasteFlatIntoMipMapForm.h"
#include "app/PasteMipMapIntoFlatForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

using namespace editor_test;

namespace {

// Snapshot of what the dialog offered when it opened, taken inside the handler so it can be
// checked after the dialog closes; index i of each array belongs to level i + 1.
struct TDialogState {
    std::array<bool, 4> LevelEnabled{};
    std::array<bool, 4> LevelChecked{};
    bool CreateEnabled = false;
    bool PasteIntoEnabled = false;
    QString PasteIntoCaption;
    int SelectedLevel = 0;
};

TDialogState StateOf(TFormPasteFlatIntoMipMap& Dialog) {
    TDialogState state;
    for (std::size_t i = 0; i < 4; ++i) {
        // The level buttons are disabled while their group is hidden; the rule's result is kept aside.
        state.LevelEnabled[i] = Dialog.SavedLevelEnabled[i];
        state.LevelChecked[i] = Dialog.rb_submip[i]->isChecked();
    }
    state.CreateEnabled = Dialog.rb_CreateMipMap->isEnabled();
    state.PasteIntoEnabled = Dialog.rb_PasteInto->isEnabled();
    state.PasteIntoCaption = Dialog.rb_PasteInto->text();
    state.SelectedLevel = Dialog.SelectedLevel;
    return state;
}

// Turns a four-character pattern into per-level flags, '1' meaning allowed, so "0111" gives false,
// true, true, true; Pattern must hold at least four characters.
std::array<bool, 4> Levels(const char* Pattern) {
    std::array<bool, 4> levels{};
    for (std::size_t i = 0; i < 4; ++i)
        levels[i] = Pattern[i] == '1';
    return levels;
}

class PasteFlatIntoMipMap : public EditorFixture {};

// A picture pasted into an editor that shows a 64 x 64 mip texture: what the dialog offers, and what the
// chosen action makes of the editor.
TEST_F(PasteFlatIntoMipMap, SizeRuleLevelMatchAndResults) {
    // One row per picture and choice. Action 1 replaces the texture with the picture and is what
    // OK gives with no click, 2 pastes into the level of the same size, and 3 creates a new
    // texture with the picture as the chosen level.
    struct TCase {
        const char* Name;
        std::int32_t Width, Height;
        const char* Allowed; // levels 1 to 4 the size rule allows
        int Preselected;     // checked level, 0 for none
        bool CreateEnabled;
        int PasteIntoLevel;                     // level of the texture with the picture's size, 0 for none
        int Action;                             // 0 cancels
        int Level;                              // level clicked for action 3, 0 keeps the preselected one
        std::int32_t ResultWidth, ResultHeight; // texture size afterwards, 0 when the editor keeps its own
        bool Changed;
        const char* Message = nullptr; // the plain message shown, if any
    };
    // The Allowed column fits the smaller side: 16, 48, 64 and 80 allow every level, 24 and 8
    // allow levels 2 to 4, 20 allows 3 and 4, and 15 none. Accepting checks the chosen level again
    // by the message's rule (multiples of 8 for level 1, 2 for level 3), so 20 x 16 is offered
    // level 1 but refused. A picture used as level n gives a top level 2^(n-1) times its size: 20
    // x 16 as level 2 gives 40 x 32.
    const TCase cases[] = {
        {"64x48AsLevel1", 64, 48, "1111", 1, true, 0, 3, 0, 64, 48, true},
        {"64x48AsLevel2", 64, 48, "1111", 1, true, 0, 3, 2, 128, 96, true},
        {"24x40", 24, 40, "0111", 2, true, 0, 3, 0, 48, 80, true},
        {"20x20", 20, 20, "0011", 3, true, 0, 3, 0, 80, 80, true},
        {"OddSide", 15, 20, "0000", 0, false, 0, 0, 0, 0, 0, false},
        {"20x16Level1Refused", 20, 16, "1111", 1, true, 0, 3, 1, 0, 0, false,
         "Can not create a MipMap with this picture as submip 1.\n\rAs submip 1 the picture's width and height "
         "must be multiples of 8, such as 16 x 16 or 24 x 16; this picture is 20 x 16."},
        {"100x80Level1Refused", 100, 80, "1111", 1, true, 0, 3, 0, 0, 0, false,
         "Can not create a MipMap with this picture as submip 1.\n\rAs submip 1 the picture's width and height "
         "must be multiples of 8, such as 96 x 80 or 104 x 80; this picture is 100 x 80."},
        {"21x20Level3Refused", 21, 20, "0011", 3, true, 0, 3, 0, 0, 0, false,
         "Can not create a MipMap with this picture as submip 3.\n\rAs submip 3 the picture's width and height "
         "must be multiples of 2, such as 20 x 20 or 22 x 20; this picture is 21 x 20."},
        {"21x20AsLevel4", 21, 20, "0011", 3, true, 0, 3, 4, 168, 160, true},
        {"20x16AsLevel2", 20, 16, "1111", 1, true, 0, 3, 2, 40, 32, true},
        {"16x16IntoLevel3", 16, 16, "1111", 1, true, 3, 2, 0, 64, 64, true},
        {"64x64IntoLevel1", 64, 64, "1111", 1, true, 1, 2, 0, 64, 64, true},
        {"48x48NoLevelMatch", 48, 48, "1111", 1, true, 0, 0, 0, 0, 0, false},
        {"OkAtOnceReplaces", 16, 8, "0111", 2, true, 0, 1, 0, 16, 8, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Messages gather across cases, so clearing them keeps one row's message from satisfying
        // the next.
        Dialogs.Messages.clear();
        // Each row starts from a fresh editor holding a 64 x 64 texture with the seed 1 pattern,
        // so the unchanged check below can rebuild its top level.
        TfEditorForm* editor = NewEditor(MipMap(64, 64, 1));
        // Kept to tell whether the editor still holds the same graphic object afterwards.
        auto* before = &editor->GetMyGraphic();
        std::optional<TDialogState> seen;
        // The fixture hands the shown dialog to this handler; the snapshot is taken before any
        // click, because clicks change enabled and checked states.
        Dialogs.Dialogs.push_back([&](QDialog& D) {
            auto& dialog = dynamic_cast<TFormPasteFlatIntoMipMap&>(D);
            EXPECT_EQ(dialog.windowTitle(), "Select action...");
            seen = StateOf(dialog);
            if (c.Action == 2) dialog.rb_PasteInto->click();
            if (c.Action == 3) {
                dialog.rb_CreateMipMap->click();
                // Level counts from 1 in the table, while the button array counts from 0.
                if (c.Level != 0) dialog.rb_submip[static_cast<std::size_t>(c.Level - 1)]->click();
            }
            // Any action other than 0 accepts; action 1 clicks nothing, so accepting keeps the
            // action the dialog opens with.
            return c.Action == 0 ? QDialog::Rejected : QDialog::Accepted;
        });
        // Seed 9 tells the pasted pixels apart from the texture's own seed 1 pattern.
        std::unique_ptr<TFlatGraphic> picture = Picture(c.Width, c.Height, 9);
        const bool changed = editor->PasteFlatIntoMipMap(picture);
        // Stops the row at once if the editor never showed the dialog, since every later check
        // reads the snapshot.
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->LevelEnabled, Levels(c.Allowed));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(seen->LevelChecked[i], c.Preselected == int(i) + 1) << i;
        if (c.Preselected != 0) {
            EXPECT_EQ(seen->SelectedLevel, c.Preselected);
        }
        EXPECT_EQ(seen->CreateEnabled, c.CreateEnabled);
        EXPECT_EQ(seen->PasteIntoEnabled, c.PasteIntoLevel != 0);
        // The caption carries the level number only when a level matches, as in "Paste into
        // submip3" for a 16 x 16 picture and the 64 x 64 texture.
        EXPECT_EQ(seen->PasteIntoCaption, c.PasteIntoLevel
                                              ? "Paste into submip" + QString::number(c.PasteIntoLevel)
                                              : "Paste into submip");
        EXPECT_EQ(changed, c.Changed);
        EXPECT_EQ(picture == nullptr, c.Changed)
            << "the picture is taken over exactly when the editor changed";
        EXPECT_TRUE(Dialogs.Errors.isEmpty());
        EXPECT_EQ(Dialogs.Messages, c.Message ? QStringList{c.Message} : QStringList{});
        TSubFlatGraphic& now = editor->GetMyGraphic();
        // A refused, cancelled or unmatched paste must leave the very same graphic with its pixels
        // untouched.
        if (!c.Changed) {
            EXPECT_EQ(&now, before);
            EXPECT_EQ(PixelsOf(now, 0), PatternPixels(64, 64, 0, 1));
            continue;
        }
        // Replacing leaves the editor with a flat graphic of the picture's own size instead of a
        // mip texture.
        if (c.Action == 1) {
            ASSERT_NE(dynamic_cast<TFlatSizeGraphic*>(&now), nullptr);
            EXPECT_EQ(now.GetWidth(), c.ResultWidth);
            EXPECT_EQ(now.GetHeight(), c.ResultHeight);
            continue;
        }
        auto* mip = dynamic_cast<TMipMapGraphic*>(&now);
        ASSERT_NE(mip, nullptr);
        EXPECT_EQ(mip->GetFlat(0).GetWidth(), c.ResultWidth);
        EXPECT_EQ(mip->GetFlat(0).GetHeight(), c.ResultHeight);
        // The level that should now hold the picture: the matched one when pasting into, otherwise
        // the clicked level, or the preselected one when none was clicked; PixelsOf counts levels
        // from 0.
        const int level = c.Action == 2 ? c.PasteIntoLevel : (c.Level ? c.Level : c.Preselected);
        EXPECT_EQ(PixelsOf(now, level - 1), PatternPixels(c.Width, c.Height, 0, 9));
        if (c.Action == 2) {
            EXPECT_EQ(&now, before) << "pasting into a level keeps the texture";
        }
    }
}

// Clicking between create and replace twice checks that hiding the group disables every level
// button and that showing it again brings back the rule's states, "0111" for size 24.
TEST_F(PasteFlatIntoMipMap, SwitchingActionsKeepsTheLevelButtonsEnabledStates) {
    TFormPasteFlatIntoMipMap dialog(nullptr);
    // The dialog opens on replace, so the level group starts hidden.
    dialog.SetPictureSize(24);
    EXPECT_TRUE(dialog.gb_SelectSubmips->isHidden());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dialog.rb_CreateMipMap->click();
        EXPECT_FALSE(dialog.gb_SelectSubmips->isHidden());
        EXPECT_EQ(dialog.SelectedAction, 3);
        const std::array<bool, 4> expected = Levels("0111");
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(dialog.rb_submip[i]->isEnabled(), expected[i]) << i;
        dialog.rb_ReplaceCurrentGraphic->click();
        EXPECT_TRUE(dialog.gb_SelectSubmips->isHidden());
        EXPECT_EQ(dialog.SelectedAction, 1);
        for (QRadioButton* button : dialog.rb_submip)
            EXPECT_FALSE(button->isEnabled());
    }
    dialog.SetPasteIntoLevel(2);
    EXPECT_EQ(dialog.rb_PasteInto->text(), "Paste into submip2");
    // Level 0 takes the number out of the caption and disables the paste-into choice.
    dialog.SetPasteIntoLevel(0);
    EXPECT_EQ(dialog.rb_PasteInto->text(), "Paste into submip");
    EXPECT_FALSE(dialog.rb_PasteInto->isEnabled());
}

// Both dialogs open at their designed client areas, the hidden level group taking no room; shown, the group
// stands beside the actions without making the dialog taller.
TEST_F(PasteFlatIntoMipMap, BothDialogsOpenAtTheirDesignedSizes) {
    TFormPasteFlatIntoMipMap flatIntoMip(nullptr);
    flatIntoMip.SetPictureSize(16);
    TFormMipMapIntoFlat mipIntoFlat(nullptr);
    struct TCase {
        const char* Name;
        QDialog& Dialog;
        QRadioButton* ShowsLevels;
        QSize Designed;
    };
    // Designed client sizes; the mipmap-into-flat dialog is 12 pixels shorter.
    const TCase cases[] = {{"FlatIntoMipMap", flatIntoMip, flatIntoMip.rb_CreateMipMap, QSize(402, 132)},
                           {"MipMapIntoFlat", mipIntoFlat, mipIntoFlat.rb_CreateFlat, QSize(402, 120)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Dialog.show();
        // Lets the pending show and layout events run, so the size and geometry read below are
        // final.
        QApplication::processEvents();
        EXPECT_EQ(c.Dialog.size(), c.Designed);
        c.ShowsLevels->click();
        QApplication::processEvents();
        EXPECT_EQ(c.Dialog.height(), c.Designed.height());
        // Every visible child must lie inside the dialog, so the shown group neither spills out
        // nor pushes other widgets off. Radio buttons must also be at least as wide as their size
        // hint, so their captions are not cut.
        for (QWidget* child : c.Dialog.findChildren<QWidget*>())
            if (child->isVisible()) {
                EXPECT_TRUE(
                    c.Dialog.rect().contains(QRect(child->mapTo(&c.Dialog, QPoint(0, 0)), child->size())))
                    << child->objectName().toStdString();
                if (qobject_cast<QRadioButton*>(child)) {
                    EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
                }
            }
        c.Dialog.hide();
    }
}

class PasteMipMapIntoFlat : public EditorFixture {};

TEST_F(PasteMipMapIntoFlat, ActionsAndLevels) {
    struct TCase {
        const char* Name;
        int Action; // 0 cancels
        int Level;  // clicked level for action 2, 0 keeps the preselected one
        std::int32_t Width, Height;
        bool Changed;
    };
    // The editor starts with a 40 x 24 picture and receives a 64 x 32 texture. Action 1 replaces
    // the editor's graphic with the texture. Action 2 copies one level into the existing picture,
    // which takes that level's size, halving per level: level 3 of 64 x 32 is 16 x 8.
    const TCase cases[] = {
        {"OkAtOnceReplaces", 1, 0, 64, 32, true},
        {"Cancel", 0, 0, 40, 24, false},
        {"PreselectedLevel1", 2, 0, 64, 32, true},
        {"Level3", 2, 3, 16, 8, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TfEditorForm* editor = NewEditor(Picture(40, 24, 2));
        auto* before = &editor->GetMyGraphic();
        Dialogs.Dialogs.push_back([&](QDialog& D) {
            auto& dialog = dynamic_cast<TFormMipMapIntoFlat&>(D);
            EXPECT_EQ(dialog.windowTitle(), "Select action...");
            // The level group stays hidden until create is clicked.
            EXPECT_TRUE(dialog.gb_SelectSubmips->isHidden());
            if (c.Action == 2) {
                dialog.rb_CreateFlat->click();
                EXPECT_TRUE(dialog.rb_submip[0]->isChecked()) << "submip 1 is preselected";
                for (QRadioButton* button : dialog.rb_submip)
                    EXPECT_TRUE(button->isEnabled());
                if (c.Level) dialog.rb_submip[static_cast<std::size_t>(c.Level - 1)]->click();
            }
            return c.Action == 0 ? QDialog::Rejected : QDialog::Accepted;
        });
        // Seed 5 marks the texture's pattern, so each level's pixels can be checked with
        // PatternPixels.
        std::unique_ptr<TMipMapGraphic> mip = MipMap(64, 32, 5);
        mip->SetPalette256(Palette); // as Paste and Load give it
        const bool changed = editor->PasteMipMapIntoFlat(mip);
        EXPECT_EQ(changed, c.Changed);
        EXPECT_EQ(mip == nullptr, c.Changed);
        TSubFlatGraphic& now = editor->GetMyGraphic();
        // After replacing, the editor holds a mip texture, and only its type is checked.
        if (c.Action == 1) {
            ASSERT_NE(dynamic_cast<TMipMapGraphic*>(&now), nullptr);
            continue;
        }
        // Creating a flat picture and cancelling both keep the editor's graphic object; only its
        // size and pixels may change.
        EXPECT_EQ(&now, before);
        EXPECT_EQ(now.GetWidth(), c.Width);
        EXPECT_EQ(now.GetHeight(), c.Height);
        if (c.Action == 2) {
            // The editor's palette is the texture's, so every index maps to itself.
            const int level = c.Level ? c.Level - 1 : 0;
            EXPECT_EQ(PixelsOf(now), PatternPixels(c.Width, c.Height, level, 5));
        }
    }
}

} // namespace
