#pragma once

#include <array>
#include <initializer_list>

class QDialog;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The submip choice of a "Select action..." dialog: four disabled level buttons "submip 1" to "submip 4" in a
// group inside Parent, hidden at first and keeping its place in the layout when hidden.
QGroupBox* MakeSubmipGroup(QGroupBox& Parent, std::array<QRadioButton*, 4>& Buttons);

// Lays out a "Select action..." dialog: the action buttons in a column beside the submip choice inside
// Actions, the default button "&OK" and "Cancel" below, accepting and rejecting the dialog.
void LayOutSelectAction(QDialog& Dialog, QGroupBox& Actions, std::initializer_list<QRadioButton*> ActionButtons,
                        QGroupBox& Submips, QPushButton*& Ok, QPushButton*& Cancel);
