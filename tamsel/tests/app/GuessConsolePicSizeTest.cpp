/*
 * Tests the dialog that proposes a width and height for a console picture of a given byte size.
 * Each test starts from a shown form holding its opening guess for 23000 bytes. Setting the byte
 * size, leaving one of the two digit fields or pressing the guess button recomputes the pair, and
 * the product label and OK button follow. In every case here OK is enabled exactly when width ×
 * height does not exceed the byte size. Refused sizes throw and leave the form as it was, and an
 * overflowing product ends up in the fixture's scripted error list.
 */
#include "DialogTestSupport.h"
#include "ScriptedDialogs.h"

#include "app/GuessConsolePicSizeForm.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Script is declared before Form, so it is built first and destroyed last, outliving the form; its
// Errors list gathers the error messages raised during the test.
class GuessSizeDialog : public ::testing::Test {
protected:
    // Shown and active, so that focus moves as it does for a user.
    void SetUp() override { ShowActive(Form); }

    TScriptedDialogs Script;
    TfGuessSizeOfGraphic Form;
};

} // namespace

TEST_F(GuessSizeDialog, OpensWithAGuessFor23000Bytes) {
    EXPECT_EQ(Form.windowTitle(), "Console picture found");
    EXPECT_EQ(Form.lName->text(), "SUMPTIN");
    EXPECT_EQ(Form.lSize->text(), "23000");
    // 152 × 151 = 22952, just under 23000, which is why the product label reads 22952 and OK is
    // enabled.
    EXPECT_EQ(Form.CWidth, 152);
    EXPECT_EQ(Form.CHeight, 151);
    EXPECT_EQ(Form.Label6->text(), "22952");
    EXPECT_TRUE(Form.Button1->isEnabled());
}

TEST_F(GuessSizeDialog, GuessesForByteSizes) {
    const struct {
        std::int32_t ByteSize;
        bool AutoAdjust;
        std::int32_t Width;
        std::int32_t Height;
        bool OkEnabled;
    } cases[] = {
        {64000, true, 320, 200, true},
        {16384, true, 128, 128, true},
        {4096, true, 64, 64, true},
        {5000, true, 71, 70, true},
        {1, true, 1, 1, true},
        {2, true, 1, 2, true},
        // Without "Auto adjust" only the width is guessed; the height stays from the guess before (151).
        {5000, false, 71, 151, false},
        {64000, false, 320, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ByteSize) + (c.AutoAdjust ? " auto" : " fixed"));
        // Each case gets a fresh form starting from the 23000 guess, so the fixed rows inherit
        // height 151 from it and not from an earlier case.
        TfGuessSizeOfGraphic form;
        // Auto adjust is set before the byte size so the guess runs under the case's setting; for
        // 5000 fixed, 71 × 151 = 10721 exceeds 5000 and OK turns off.
        form.CheckBox1->setChecked(c.AutoAdjust);
        form.SetCByteSize(c.ByteSize);
        form.SetCName("CONCHARS");
        EXPECT_EQ(form.CWidth, c.Width);
        EXPECT_EQ(form.CHeight, c.Height);
        EXPECT_EQ(form.MaskEdit1->text(), QString::number(c.Width));
        EXPECT_EQ(form.MaskEdit2->text(), QString::number(c.Height));
        EXPECT_EQ(form.Label6->text(), QString::number(c.Width * c.Height));
        EXPECT_EQ(form.Button1->isEnabled(), c.OkEnabled);
        EXPECT_EQ(form.lName->text(), "CONCHARS");
    }
}

// Both 0 and -1 throw before anything is stored, so CByteSize still holds the opening 23000
// afterwards.
TEST_F(GuessSizeDialog, ByteSizeBelowOneIsRefused) {
    for (std::int32_t size : {0, -1}) {
        try {
            Form.SetCByteSize(size);
            ADD_FAILURE() << "took " << size;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TfGuessSizeOfGraphic.SetCByteSize error : ByteSize wrong");
        }
    }
    EXPECT_EQ(Form.CByteSize, 23000);
}

TEST_F(GuessSizeDialog, LeavingTheFields) {
    Form.SetCByteSize(100);
    ASSERT_EQ(Form.CWidth, 10);
    ASSERT_EQ(Form.CHeight, 10);
    // 100 div 200 is 0, which the height setter ignores: the product is too large for the OK button.
    TypeAndLeave(Form.MaskEdit1, "200");
    EXPECT_EQ(Form.CWidth, 200);
    EXPECT_EQ(Form.CHeight, 10);
    EXPECT_EQ(Form.Label6->text(), "2000");
    EXPECT_FALSE(Form.Button1->isEnabled());
    // Auto adjust follows the height.
    TypeAndLeave(Form.MaskEdit2, "4");
    EXPECT_EQ(Form.CHeight, 4);
    // 100 div 4 = 25, and 25 × 4 = 100 fits the byte size exactly, so OK comes back on.
    EXPECT_EQ(Form.CWidth, 25);
    EXPECT_EQ(Form.MaskEdit1->text(), "25");
    EXPECT_TRUE(Form.Button1->isEnabled());
    // 0 is ignored: the field shows it, the size stays.
    TypeAndLeave(Form.MaskEdit2, "0");
    EXPECT_EQ(Form.MaskEdit2->text(), "0");
    EXPECT_EQ(Form.CHeight, 4);
    EXPECT_TRUE(Form.Button1->isEnabled());
    // The guess button guesses again.
    QTest::mouseClick(Form.Button2, Qt::LeftButton);
    EXPECT_EQ(Form.CWidth, 10);
    EXPECT_EQ(Form.CHeight, 10);
    EXPECT_TRUE(Script.Errors.isEmpty());
}

TEST_F(GuessSizeDialog, FieldsTakeFiveDigitsAndMustNotBeLeftEmpty) {
    Form.MaskEdit1->setFocus(Qt::MouseFocusReason);
    Form.MaskEdit1->selectAll();
    // Only digits are taken and at most five: the x is dropped, and the 6 and 7 find no room.
    QTest::keyClicks(Form.MaskEdit1, "12x34567");
    EXPECT_EQ(Form.MaskEdit1->text(), "12345");
    // An emptied field keeps the focus. processEvents lets queued focus changes settle before the
    // check, and the width stays at 152.
    TypeAndLeave(Form.MaskEdit1, "");
    QApplication::processEvents();
    EXPECT_TRUE(Form.MaskEdit1->hasFocus());
    EXPECT_EQ(Form.CWidth, 152);
}

TEST_F(GuessSizeDialog, ProductBeyond32BitsIsShownAsAnErrorAndTheDialogStays) {
    // With auto adjust off, neither field recomputes the other, so both 99999s stick. Their
    // product, 9999800001, is larger than 2^32 = 4294967296.
    Form.CheckBox1->setChecked(false);
    TypeAndLeave(Form.MaskEdit1, "99999");
    TypeAndLeave(Form.MaskEdit2, "99999");
    EXPECT_EQ(Script.Errors, QStringList{"Integer overflow"});
    EXPECT_TRUE(Form.isVisible());
}

TEST_F(GuessSizeDialog, OkCloses) {
    QTest::mouseClick(Form.Button1, Qt::LeftButton);
    EXPECT_EQ(Form.result(), QDialog::Accepted);
    EXPECT_FALSE(Form.isVisible());
}
