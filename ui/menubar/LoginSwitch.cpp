#include "ui/menubar/LoginSwitch.h"

#include "app/AppModel.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace kestrova {

void bindLoginItem(QAbstractButton* button, AppModel& model) {
    button->setCheckable(true);
    const auto show = [button, &model] {
        const QSignalBlocker quiet(button);
        button->setChecked(model.loginItemOn());
    };
    show();
    QObject::connect(&model, &AppModel::loginItemOnChanged, button, show);
    QObject::connect(button, &QAbstractButton::toggled, button, [button, &model, show](bool on) {
        model.setLoginItem(on);
        // A write that failed leaves the file as it was: show the file.
        if (button->isChecked() != model.loginItemOn()) show();
    });
}

}  // namespace kestrova
