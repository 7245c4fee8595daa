#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace zelmor::ui {

class DialogBase;

// YesNoDefaultNo is for a question whose Yes throws work away: Enter and Escape answer No.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo };

// What the box tells: an outcome, a question, something that did not go as asked (warning), or
// something that failed (critical).
enum class MessageIcon { Information, Question, Warning, Critical };

struct MessageRequest {
    QString text;
    QString detail; // behind "Show Details..."; empty for none
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::Information;
};

// Shows the box owned by `owner`, titled with the application's name, and returns IDOK, IDYES
// or IDNO. Where the owner's window was handed responders, they answer instead.
int ShowMessage(QWidget* owner, const MessageRequest& request);

// The box ShowMessage shows for `request`, made but not shown: for a picture of it.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner,
                                                          const MessageRequest& request);

// An OK box for something that did not go as asked (warning icon) or that failed (critical).
int ShowWarning(QWidget* owner, const QString& text);
int ShowError(QWidget* owner, const QString& text);

// Shows `text` with the information icon (the question icon for Yes/No).
int MessageBox(QWidget* owner, const QString& text, MessageButtons buttons = MessageButtons::Ok);

// An OK message box with `detail` (the cause behind the text) as its detailed text.
int MessageBox(QWidget* owner, const QString& text, const QString& detail);

// File dialogs. They return the chosen path, or an empty string when the user cancels.
// `filter` uses the toolkit's form ("Images (*.hex *.mot);;All files (*)").
QString GetOpenFileName(QWidget* owner, const QString& initialPath, const QString& filter);
QString GetSaveFileName(QWidget* owner, const QString& initialPath, const QString& filter);

enum class FileDialogKind { Open, Save };

// What answers in place of the person at the screen: a test or the demo hands it to the window
// it drives (HandResponders), and it answers for that window and every window it owns. Each
// member left empty leaves that kind of question to the person.
struct Responders {
    // A message box: IDOK, IDYES or IDNO.
    std::function<int(QWidget* owner, const MessageRequest& request)> message;
    // A file dialog: the chosen path, empty for Cancel.
    std::function<QString(QWidget* owner, FileDialogKind kind, const QString& initialPath,
                          const QString& filter)>
        file;
    // A dialog run modally (DialogBase::DoModal), created and shown: it may work the controls;
    // returning without ending the dialog ends it with IDCANCEL.
    std::function<void(DialogBase& dialog)> modal;
};

// Makes `responders` answer for `window` and the windows it owns (its children, and the
// dialogs it opens as their parent); a window opening a top-level dialog of its own hands
// them on (RespondersOf). Null hands the questions back to the person.
void HandResponders(QWidget& window, std::shared_ptr<const Responders> responders);
// The responders of `widget` or of the nearest window owning it; null when none were handed.
[[nodiscard]] std::shared_ptr<const Responders> RespondersOf(const QWidget* widget);

// The title every message box and dialog of the program shows.
QString ApplicationTitle();

} // namespace zelmor::ui
