#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace zelmor::ui {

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
// or IDNO. A responder installed for tests answers instead (the request responder first).
int ShowMessage(QWidget* owner, const MessageRequest& request);

// The box ShowMessage shows for `request`, made but not shown: for a picture of it.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner,
                                                          const MessageRequest& request);

using RequestResponder = std::function<int(QWidget* owner, const MessageRequest& request)>;
void SetRequestResponder(RequestResponder responder);

// An OK box for something that did not go as asked (warning icon) or that failed (critical).
int ShowWarning(QWidget* owner, const QString& text);
int ShowError(QWidget* owner, const QString& text);

// Shows `text` with the information icon (the question icon for Yes/No).
int MessageBox(QWidget* owner, const QString& text, MessageButtons buttons = MessageButtons::Ok);

using MessageResponder =
    std::function<int(QWidget* owner, const QString& text, MessageButtons buttons)>;
void SetMessageResponder(MessageResponder responder);

// An OK message box with `detail` (the cause behind the text) as its detailed text. With a
// detailed responder installed it answers; else a plain responder answers for the text alone.
int MessageBox(QWidget* owner, const QString& text, const QString& detail);

using DetailedMessageResponder = std::function<int(QWidget* owner, const QString& text,
                                                   const QString& detail, MessageButtons buttons)>;
void SetDetailedMessageResponder(DetailedMessageResponder responder);

// File dialogs. They return the chosen path, or an empty string when the user cancels.
// `filter` uses the toolkit's form ("Images (*.hex *.mot);;All files (*)").
QString GetOpenFileName(QWidget* owner, const QString& initialPath, const QString& filter);
QString GetSaveFileName(QWidget* owner, const QString& initialPath, const QString& filter);

enum class FileDialogKind { Open, Save };
using FileDialogResponder = std::function<QString(
    QWidget* owner, FileDialogKind kind, const QString& initialPath, const QString& filter)>;
void SetFileDialogResponder(FileDialogResponder responder);

// The title every message box and dialog of the program shows.
QString ApplicationTitle();

} // namespace zelmor::ui
