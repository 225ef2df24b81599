/*
 * Builds the shared widgets of the "Select action..." dialogs in two steps. MakeSubmipGroup
 * creates the hidden group of submip buttons, and LayOutSelectAction then places the action
 * buttons and that group inside Actions and adds OK and Cancel. Every widget and layout is
 * parented to the dialog or one of its children, so the dialog owns them all.
 */
#include "app/SelectActionLayout.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QString>
#include <QVBoxLayout>

#include <cstddef>

QGroupBox* MakeSubmipGroup(QGroupBox& Parent, std::array<QRadioButton*, 4>& Buttons) {
    auto* group = new QGroupBox(&Parent);
    group->setObjectName("gb_SelectSubmips");
    auto* levels = new QGridLayout(group);
    levels->setContentsMargins(6, 0, 6, 0);
    levels->setVerticalSpacing(0);
    // Button k goes to row (k − 1) / 2 and column (k − 1) % 2: submips 1 and 2 on the first row, 3
    // and 4 on the second.
    for (int k = 1; k <= 4; ++k) {
        auto* button = new QRadioButton(QString("submip %1").arg(k), group);
        button->setObjectName(QString("rb_submip%1").arg(k));
        button->setEnabled(false);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        levels->addWidget(button, (k - 1) / 2, (k - 1) % 2);
        Buttons[static_cast<std::size_t>(k - 1)] = button;
    }
    // Starts hidden and disabled; the caller decides when to show it and which levels to enable.
    group->hide();
    return group;
}

void LayOutSelectAction(QDialog& Dialog, QGroupBox& Actions,
                        std::initializer_list<QRadioButton*> ActionButtons, QGroupBox& Submips,
                        QPushButton*& Ok, QPushButton*& Cancel, const QSize& Designed) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    // the captions are never cut: shown, the submip choice widens the dialog instead
    for (QRadioButton* button : ActionButtons) {
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    column->addStretch();
    auto* group = new QHBoxLayout(&Actions);
    group->setContentsMargins(8, 2, 8, 2);
    // The column takes all spare width (stretch 1), and the submip group sits to its right at its
    // own size.
    group->addLayout(column, 1);
    group->addWidget(&Submips);

    Ok = new QPushButton("&OK", &Dialog);
    Ok->setObjectName("bt_OK");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", &Dialog);
    Cancel->setObjectName("bt_Cancel");
    QObject::connect(Ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
    QObject::connect(Cancel, &QPushButton::clicked, &Dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);

    auto* main = new QVBoxLayout(&Dialog);
    main->setContentsMargins(8, 6, 8, 8);
    main->setSpacing(6);
    main->addWidget(&Actions);
    main->addLayout(buttons);
    // The Designed size is applied last, once every layout is in place.
    Dialog.resize(Designed);
}
