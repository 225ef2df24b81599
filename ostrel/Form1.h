#pragma once
// Main window: the options of one run of the game, the server list and the launch.

#include "Controls.h"
#include "LauncherFormats.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace ostrel {

class TLauncher;

class TForm1 : public QMainWindow {
public:
    explicit TForm1(TLauncher& app);

    QRadioButton *Normal, *Internet, *Modem, *IPXGame;
    QGroupBox* Frame1;
    QCheckBox *ListenServ, *Dedicated, *Deathmatch, *Teams, *Noexit;
    QLineEdit* Players;
    QComboBox *Level, *Skill, *Qmem;
    QLineEdit* Mspeed;
    QCheckBox *Mlook, *Crosshairs, *CdAuto, *Nojoy;
    TListBox *CmodL, *IPBox;
    QLineEdit* IPBoxDesc;
    QPushButton *AddIP, *DelIP, *EditIPBox, *Setup, *Quit, *Pellux;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QMenu *File, *AboutMenu;
    QAction *Exit, *EditConfig, *vxfrommenu, *About, *Splash;

    void Form_Load();
    void Normal_Click();
    void Internet_Click();
    void Modem_Click();
    void IPXGame_Click();
    void ListenServ_Click();
    void Dedicated_Click();
    void Players_LostFocus();
    void Qmem_LostFocus();
    void Mspeed_GotFocus();
    void Mspeed_Click();
    void Mspeed_LostFocus();
    void Skill_Change();
    void Skill_LostFocus();
    void Level_Change();
    void Pellux_Click();
    void vxfrommenu_Click();
    void Quit_Click();
    void Exit_Click();
    void IPBox_Click();
    void AddIP_Click();
    void DelIP_Click();
    void EditIPBox_Click();
    void EditConfig_Click();
    void About_Click();
    void Splash_Click();
    void Setup_Click();

    // Selects the option button of a connection type (0 to 3) and runs its procedure; other values do
    // nothing.
    void SelectConnType(int type);
    void SelectOption(QRadioButton* button);
    // The one place that fills the server list from the server slots; no entry is selected afterwards.
    void FillServerList(ServerListShows shows);
    // Stores what the server dialog holds into the selected slot (slot 0 when none is); type 0 keeps the
    // type.
    void StoreServer(const ServerRecord& typed, int type);
    // Sizes the window and puts it in the middle of the screen, so that the windows it owns open there too.
    void PlaceOnScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OptionClicked(QRadioButton* button);
    QString RefusalText(const LaunchRefusal& refusal) const;
    TLauncher& App;
};

} // namespace ostrel
