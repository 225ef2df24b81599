#pragma once
// Controls that behave as the launcher's windows expect: a value set from code raises the control's
// event procedure at once, as a user's change would.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <functional>

namespace ostrel {

// Gives a control the name that the launcher's procedures and tests find it by.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// Combo box that takes typed text: the text stays as typed (no completion, nothing added to the list);
// the field procedures decide what it becomes.
QComboBox* EditableCombo(QWidget* parent, const char* name, const char* text);

// List box whose Click runs for every selection made by the user or by code, and for every click on an entry,
// also on the entry that is selected already.
class TListBox : public QListWidget {
public:
    explicit TListBox(QWidget* parent = nullptr);
    std::function<void()> Click;
    int ListIndex() const;        // -1 when no entry is selected
    QString Text() const;         // the selected entry's text, or the empty text
    void SetListIndex(int index); // raises Click, also when the entry was selected already
    void Deselect();              // leaves the list without a selection; raises nothing
    // Selects the entry whose text equals text; when none does, the list is left without a selection.
    void SelectText(const QString& text);
    void reset() override;

protected:
    // overrides rather than connections: a list being torn down calls none of them
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SelectionMoved();
    void RaiseClick();
    int FReported = -1;
    int FClicks = 0;
};

// Text box whose length limit holds for typing only: a longer text set through SetText stays whole, and the
// user may shorten it but not lengthen it. QLineEdit::setText would cut such a text to the limit.
// A text of enormous length (megabytes, from a damaged file) is shown cut short, as the line edit would lay
// out all of it at several times its size; text() gives it whole until the box is changed.
class TTextBox : public QLineEdit {
public:
    TTextBox(const QString& text, int limit, QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString text() const;
    // True while SetText changes the text, so that a change procedure tells it from a typed or pasted one.
    // QLineEdit::isModified cannot: a paste whose line breaks the validator drops clears it.
    bool Setting() const { return FSetting; }

private:
    using QLineEdit::setText;
    int FLimit;
    bool FSetting = false;
    QString FWhole; // the whole text while the box shows only its start
};

// Directory list: Path and each directory above it as full paths, then Path's visible subdirectories by name.
// A double click opens an entry; Change runs whenever Path changes.
class TDirListBox : public QListWidget {
public:
    explicit TDirListBox(const QString& path, QWidget* parent = nullptr);
    std::function<void()> Change;
    QString Path() const { return FPath; }
    void SetPath(const QString& path);

private:
    void Fill();
    QString FPath;
};

// Every one-line text field of the window, combo boxes included, drops the line breaks of what is pasted
// or set into it: a line break would split the line of the file its text is written to.
void KeepOnOneLine(QWidget* window);

// Buttons of a dialog that Enter must not press: the launcher's windows have no default button.
void NoDefaultButtons(QWidget* window);

// Entry of an editable combo box that its text stands for, or -1 once the user typed something else.
int ComboListIndex(const QComboBox* box);
// Appends entries without touching the box's text and without raising its change procedure.
void AddComboItems(QComboBox* box, const QStringList& items);
// Sets the text of an editable combo box; its change procedure runs when the text changes.
void SetComboText(QComboBox* box, const QString& text);

} // namespace ostrel
