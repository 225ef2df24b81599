#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Console picture found": a console picture carries no size, so its user chooses width and height for the
// picture's byte size, helped by a guess. The caller reads CWidth and CHeight after it closed, however it
// closed. Run it through UserDialogs().Exec.
class TfGuessSizeOfGraphic : public QDialog {
    Q_OBJECT

public:
    explicit TfGuessSizeOfGraphic(QWidget* Parent = nullptr);

    std::int32_t CByteSize = 0;
    std::int32_t CWidth = 0;
    std::int32_t CHeight = 0;
    QString CName;

    QPlainTextEdit* Memo1;
    QLabel* lName;
    QLabel* lSize;
    QLineEdit* MaskEdit1;
    QLineEdit* MaskEdit2;
    QLabel* Label6;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;

    // Throws Exception "TfGuessSizeOfGraphic.SetCByteSize error : ByteSize wrong" for a size below 1.
    void SetCByteSize(std::int32_t Value);
    void SetCName(const QString& Value);
    // Do nothing for a value below 1 or the value held. Throw EIntOverflow when width times height does not
    // fit 32 bits.
    void SetCWidth(std::int32_t Value);
    void SetCHeight(std::int32_t Value);
    // 320 x 200 for 64000 bytes, 128 x 128 for 16384, otherwise the width nearest the square root.
    void GuessSize();
    void UpdateOkButton();
    void MaskEdit1Exit();
    void MaskEdit2Exit();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
