#pragma once

class QAbstractButton;

namespace kestrova {

class AppModel;

// Binds any checkable button to the login item: it shows the model's
// `loginItemOn` and a toggle by the user calls `setLoginItem`, whose
// reading of the file comes back through the model. The panel's check box
// and the settings sheet's switch both go through here.
void bindLoginItem(QAbstractButton* button, AppModel& model);

}  // namespace kestrova
