/*
 * Drives the Create Item dialog with QTest key and mouse events on a shown, active window and
 * checks the fields, ItemKind, ItemWidth, ItemHeight, ItemId, Modified and the dialog result.
 * Cases cover the defaults, how width and height are rounded and clamped per kind when a field is
 * left, up-down steps, input masks, id cleanup, an empty id, confirming with Enter, OK and Cancel.
 * Most tests use the fixture's dialog, which is shown anew for each test. LeavingASizeField builds
 * its own dialog per case, so earlier edits never carry over. Two plain tests check the kind
 * descriptions and the Modified flag of TFormSubCreateGraphic.
 */
#include "DialogTestSupport.h"
#include "ScriptedDialogs.h"

#include "app/CreateGraphicDialogForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The dialog shown and active, so that focus moves as it does for a user.
class CreateItemDialog : public ::testing::Test {
protected:
    void SetUp() override { ShowActive(Form); }

    TFormCreateGraphicDialog Form;
};

} // namespace

TEST_F(CreateItemDialog, ConfirmedAtOnceGivesA32By32MipTextureNamedUnnamed) {
    EXPECT_EQ(Form.windowTitle(), "Create Item");
    EXPECT_TRUE(Form.rb_MipMap->isChecked());
    EXPECT_EQ(Form.l_Description->text(), TFormCreateGraphicDialog::KindDescription(ikMipMap));
    // Enter accepts with nothing typed: mip map, 32 x 32, "Unnamed", and Modified stays false
    // because no value changed.
    QTest::keyClick(Form.me_Width, Qt::Key_Return);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Form.ItemKind, ikMipMap);
    EXPECT_EQ(Form.ItemWidth, 32);
    EXPECT_EQ(Form.ItemHeight, 32);
    EXPECT_EQ(Form.ItemId, "Unnamed");
    EXPECT_FALSE(Form.Modified);
}

TEST_F(CreateItemDialog, LeavingASizeField) {
    using Click = QRadioButton* TFormCreateGraphicDialog::*;
    // Typed is entered into the width field, or the height field when Height is set, and Shown is
    // what it must read after Tab; e.g. 20 with mip map preselected rounds up to 32 and 3000 is
    // clamped to 2048.
    const struct {
        const char* Name;
        std::vector<Click> Kinds; // clicked first, in order
        bool Height;
        const char* Typed;
        const char* Shown;
    } cases[] = {
        {"MipMapPreselectedRaisesTo16s", {}, false, "20", "32"},
        {"PreselectedKeepsTheLayoutLowerLimit", {}, false, "0", "1"},
        {"EmptyGives32", {}, false, "", "32"},
        {"AboveTheUpperLimit", {}, false, "3000", "2048"},
        {"HeightAsWidth", {}, true, "3000", "2048"},
        {"MipMapClickedLowerLimit16", {&TFormCreateGraphicDialog::rb_MipMap}, false, "0", "16"},
        {"FlatTakesAnySize",
         {&TFormCreateGraphicDialog::rb_MipMap, &TFormCreateGraphicDialog::rb_Flat},
         false,
         "20",
         "20"},
        {"ConsoleTakesAnySize", {&TFormCreateGraphicDialog::rb_Console}, true, "7", "7"},
        {"FlatLowerLimit1", {&TFormCreateGraphicDialog::rb_Flat}, false, "0", "1"},
        {"MultipleOf16Stays", {}, false, "2032", "2032"},
        {"2040RaisedThenClamped", {}, false, "2040", "2048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh form per case, so each starts with mip map preselected and both sizes 32.
        TFormCreateGraphicDialog form;
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        for (Click kind : c.Kinds)
            QTest::mouseClick(form.*kind, Qt::LeftButton);
        QLineEdit* field = c.Height ? form.me_Height : form.me_Width;
        field->setFocus(Qt::MouseFocusReason);
        // Select all and Backspace empty the field before typing; Tab then leaves it, which is
        // when the value is checked.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.Typed);
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(field->text(), c.Shown);
        // The up-down must hold the same number the field shows.
        EXPECT_EQ((c.Height ? form.ud_Height : form.ud_Width)->Position(), QString(c.Shown).toInt());
    }
}

TEST_F(CreateItemDialog, MipMapClickedAgainValidatesBothFields) {
    QTest::mouseClick(Form.rb_Flat, Qt::LeftButton);
    TypeAndLeave(Form.me_Width, "20");
    TypeAndLeave(Form.me_Height, "33");
    EXPECT_EQ(Form.me_Width->text(), "20");
    EXPECT_EQ(Form.me_Height->text(), "33");
    // Clicking mip map again rechecks both fields: 20 rises to 32 and 33 to 48, the next multiples
    // of 16.
    QTest::mouseClick(Form.rb_MipMap, Qt::LeftButton);
    EXPECT_EQ(Form.me_Width->text(), "32");
    EXPECT_EQ(Form.me_Height->text(), "48");
    EXPECT_EQ(Form.l_Description->text(), TFormCreateGraphicDialog::KindDescription(ikMipMap));
}

TEST_F(CreateItemDialog, UpDownStepsByKind) {
    // The layout's step of 16 is in force before any kind is clicked.
    QTest::mouseClick(Form.ud_Width->UpButton(), Qt::LeftButton);
    // 32 plus a step of 16; after Flat is clicked the step is 1, so 48 becomes 49.
    EXPECT_EQ(Form.me_Width->text(), "48");
    QTest::mouseClick(Form.rb_Flat, Qt::LeftButton);
    EXPECT_EQ(Form.l_Description->text(), TFormCreateGraphicDialog::KindDescription(ikFlat));
    QTest::mouseClick(Form.ud_Width->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Form.me_Width->text(), "49");
    // The up-down takes the number typed into its field; clicking it does not leave the field.
    Form.me_Height->setFocus(Qt::MouseFocusReason);
    Form.me_Height->setText("7");
    QTest::mouseClick(Form.ud_Height->DownButton(), Qt::LeftButton);
    // The down arrow starts from the typed 7, not from the up-down's earlier position.
    EXPECT_EQ(Form.me_Height->text(), "6");
    EXPECT_TRUE(Form.me_Height->hasFocus());
    // The arrow keys step as the arrows do.
    QTest::keyClick(Form.me_Height, Qt::Key_Up);
    EXPECT_EQ(Form.me_Height->text(), "7");
    // No wrap-around at the limits.
    Form.me_Width->setText("2048");
    QTest::mouseClick(Form.ud_Width->UpButton(), Qt::LeftButton);
    // Up at 2048 and down at 1 leave the value where it is.
    EXPECT_EQ(Form.me_Width->text(), "2048");
    Form.me_Width->setText("1");
    QTest::mouseClick(Form.ud_Width->DownButton(), Qt::LeftButton);
    EXPECT_EQ(Form.me_Width->text(), "1");
}

TEST_F(CreateItemDialog, FieldsTakeOnlyWhatTheirMasksAllow) {
    TypeAndLeave(Form.me_Width, "12a345");
    // The letter is refused and the mask keeps four digits; 1234 / 16 = 77.125, so it rises to 78
    // * 16 = 1248.
    EXPECT_EQ(Form.me_Width->text(), "1248"); // four digits: 1234, raised to a multiple of 16
    Form.me_Id->setFocus(Qt::MouseFocusReason);
    Form.me_Id->selectAll();
    QTest::keyClicks(Form.me_Id, "abcdefghijklmnopqrstu");
    // The id mask stops at 16 characters.
    EXPECT_EQ(Form.me_Id->text(), "abcdefghijklmnop");
}

TEST_F(CreateItemDialog, IdBlanksBecomeUnderscoresWhenLeft) {
    TypeAndLeave(Form.me_Id, "my wall texture");
    EXPECT_EQ(Form.me_Id->text(), "my_wall_texture");
    TypeAndLeave(Form.me_Id, "a b  ");
    // Trailing blanks are dropped rather than turned into underscores.
    EXPECT_EQ(Form.me_Id->text(), "a_b");
}

TEST_F(CreateItemDialog, EmptyIdKeepsTheFocusAndTheDialogOpen) {
    TypeAndLeave(Form.me_Id, "");
    // Lets queued focus changes run before focus is checked.
    QApplication::processEvents();
    EXPECT_TRUE(Form.me_Id->hasFocus());
    QTest::mouseClick(Form.b_OK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(Form.isVisible());
    // The result stays at 0, its value before the dialog was ever closed.
    EXPECT_EQ(Form.result(), 0);
    EXPECT_TRUE(Form.me_Id->hasFocus());
}

TEST_F(CreateItemDialog, EnterConfirmsWhatWasTypedWithoutLeavingTheField) {
    Form.me_Width->setFocus(Qt::MouseFocusReason);
    Form.me_Width->selectAll();
    QTest::keyClicks(Form.me_Width, "20");
    // No Tab comes first, so 20 is taken as typed and not raised to 32; Modified is set because
    // the width changed.
    QTest::keyClick(Form.me_Width, Qt::Key_Return);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Form.ItemWidth, 20);
    EXPECT_TRUE(Form.Modified);
}

TEST_F(CreateItemDialog, OkTakesKindSizeAndId) {
    QTest::mouseClick(Form.rb_Console, Qt::LeftButton);
    EXPECT_EQ(Form.l_Description->text(), TFormCreateGraphicDialog::KindDescription(ikConsole));
    TypeAndLeave(Form.me_Width, "320");
    TypeAndLeave(Form.me_Height, "200");
    TypeAndLeave(Form.me_Id, "conback");
    QTest::mouseClick(Form.b_OK, Qt::LeftButton);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_EQ(Form.ItemKind, ikConsole);
    EXPECT_EQ(Form.ItemWidth, 320);
    EXPECT_EQ(Form.ItemHeight, 200);
    EXPECT_EQ(Form.ItemId, "conback");
}

TEST_F(CreateItemDialog, CancelClosesWithCancel) {
    QTest::mouseClick(Form.b_Cancel, Qt::LeftButton);
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_FALSE(Form.Modified);
}

TEST(CreateItemDescriptions, TwoLinesJoinedByLineFeedAndCarriageReturn) {
    // Each description is two lines joined by a line feed then a carriage return.
    EXPECT_EQ(TFormCreateGraphicDialog::KindDescription(ikMipMap),
              "Textures for walls, floors, ceilings, etc.\n\rThe width and height must be a multiplum of 8");
    EXPECT_EQ(TFormCreateGraphicDialog::KindDescription(ikFlat),
              "Used for the pictures in the statusbar.\n\rThe width and height can be any size");
    EXPECT_EQ(TFormCreateGraphicDialog::KindDescription(ikConsole),
              "Used for backgrounds and character arrays.\n\rCommon sizes are (320,200) and (128,128)");
}

TEST(SubCreateGraphic, SettersMarkModifiedOnlyOnChange) {
    TFormSubCreateGraphic form;
    EXPECT_EQ(form.windowTitle(), "Create Graphic");
    // These calls leave Modified false, so they match the form's starting values; a setter marks
    // Modified only when the value changes.
    form.SetItemWidth(0);
    form.SetItemKind(0);
    form.SetItemId("");
    EXPECT_FALSE(form.Modified);
    form.SetItemId("Wall");
    EXPECT_TRUE(form.Modified);
    form.SetModified(false);
    // The comparison is case-sensitive, so "Wall" to "wall" counts as a change.
    form.SetItemId("wall"); // case counts
    EXPECT_TRUE(form.Modified);
}
