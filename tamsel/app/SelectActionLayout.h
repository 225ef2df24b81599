#pragma once

#include <array>
#include <initializer_list>

class QDialog;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSize;

// The submip choice of a "Select action..." dialog: four disabled level buttons "submip 1" to "submip 4" in a
// group inside Parent, two by two so that it is no taller than the actions, hidden at first and then taking
// no room.
QGroupBox* MakeSubmipGroup(QGroupBox& Parent, std::array<QRadioButton*, 4>& Buttons);

// Lays out a "Select action..." dialog: the action buttons in a column beside the submip choice inside
// Actions, the default button "&OK" and "Cancel" below, accepting and rejecting the dialog, which opens with
// the Designed client area.
void LayOutSelectAction(QDialog& Dialog, QGroupBox& Actions,
                        std::initializer_list<QRadioButton*> ActionButtons, QGroupBox& Submips,
                        QPushButton*& Ok, QPushButton*& Cancel, const QSize& Designed);
