#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zelmor::ui {

enum class MessageButtons { Ok, YesNo };

// Shows `text` in a message box owned by `owner`, titled with the application's name, and
// returns IDOK, IDYES or IDNO. With a responder installed, the responder answers instead.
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
