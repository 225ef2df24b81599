#include "app/SelectActionLayout.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>

#include <cstddef>

QGroupBox* MakeSubmipGroup(QGroupBox& Parent, std::array<QRadioButton*, 4>& Buttons) {
    auto* group = new QGroupBox(&Parent);
    group->setObjectName("gb_SelectSubmips");
    auto* levels = new QVBoxLayout(group);
    for (int k = 1; k <= 4; ++k) {
        auto* button = new QRadioButton(QString("submip %1").arg(k), group);
        button->setObjectName(QString("rb_submip%1").arg(k));
        button->setEnabled(false);
        levels->addWidget(button);
        Buttons[static_cast<std::size_t>(k - 1)] = button;
    }
    QSizePolicy keep = group->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    group->setSizePolicy(keep);
    group->hide();
    return group;
}

void LayOutSelectAction(QDialog& Dialog, QGroupBox& Actions, std::initializer_list<QRadioButton*> ActionButtons,
                        QGroupBox& Submips, QPushButton*& Ok, QPushButton*& Cancel) {
    auto* column = new QVBoxLayout;
    for (QRadioButton* button : ActionButtons) column->addWidget(button);
    column->addStretch();
    auto* group = new QHBoxLayout(&Actions);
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
    main->addWidget(&Actions);
    main->addLayout(buttons);
    Dialog.setMinimumWidth(402);
}
