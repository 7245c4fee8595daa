#include "platform/ui/MessageBox.h"

#include "platform/ui/DialogBase.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zelmor::ui {
namespace {

MessageResponder& Responder() {
    static MessageResponder responder;
    return responder;
}

DetailedMessageResponder& DetailedResponder() {
    static DetailedMessageResponder responder;
    return responder;
}

RequestResponder& RequestResponderSlot() {
    static RequestResponder responder;
    return responder;
}

QMessageBox::Icon ToolkitIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

FileDialogResponder& FileResponder() {
    static FileDialogResponder responder;
    return responder;
}

QString AskForFile(QWidget* owner, FileDialogKind kind, const QString& initialPath,
                   const QString& filter) {
    if (FileResponder()) {
        return FileResponder()(owner, kind, initialPath, filter);
    }
    return kind == FileDialogKind::Open
               ? QFileDialog::getOpenFileName(owner, ApplicationTitle(), initialPath, filter)
               : QFileDialog::getSaveFileName(owner, ApplicationTitle(), initialPath, filter);
}

} // namespace

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

int ShowMessage(QWidget* owner, const MessageRequest& request) {
    if (RequestResponderSlot()) {
        return RequestResponderSlot()(owner, request);
    }
    if (DetailedResponder()) {
        return DetailedResponder()(owner, request.text, request.detail, request.buttons);
    }
    if (Responder()) {
        return Responder()(owner, request.text, request.buttons);
    }
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, request);
    box->exec();
    if (request.buttons == MessageButtons::Ok) {
        return IDOK;
    }
    return box->clickedButton() == box->button(QMessageBox::Yes) ? IDYES : IDNO;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const MessageRequest& request) {
    auto box = std::make_unique<QMessageBox>(ToolkitIcon(request.icon), ApplicationTitle(),
                                             request.text, QMessageBox::NoButton, owner);
    if (!request.detail.isEmpty()) {
        box->setDetailedText(request.detail);
    }
    if (request.buttons == MessageButtons::Ok) {
        box->setStandardButtons(QMessageBox::Ok);
        return box;
    }
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    const bool keepWork = request.buttons == MessageButtons::YesNoDefaultNo;
    box->setDefaultButton(keepWork ? QMessageBox::No : QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

void SetRequestResponder(RequestResponder responder) {
    RequestResponderSlot() = std::move(responder);
}

int ShowWarning(QWidget* owner, const QString& text) {
    return ShowMessage(owner,
                       MessageRequest{text, QString(), MessageButtons::Ok, MessageIcon::Warning});
}

int ShowError(QWidget* owner, const QString& text) {
    return ShowMessage(owner,
                       MessageRequest{text, QString(), MessageButtons::Ok, MessageIcon::Critical});
}

int MessageBox(QWidget* owner, const QString& text, MessageButtons buttons) {
    return ShowMessage(owner,
                       MessageRequest{text, QString(), buttons,
                                      buttons == MessageButtons::Ok ? MessageIcon::Information
                                                                    : MessageIcon::Question});
}

void SetMessageResponder(MessageResponder responder) {
    Responder() = std::move(responder);
}

int MessageBox(QWidget* owner, const QString& text, const QString& detail) {
    if (!RequestResponderSlot() && !DetailedResponder() && Responder()) {
        // A plain responder answers for the text alone.
        return Responder()(owner, text, MessageButtons::Ok);
    }
    return ShowMessage(owner,
                       MessageRequest{text, detail, MessageButtons::Ok, MessageIcon::Information});
}

void SetDetailedMessageResponder(DetailedMessageResponder responder) {
    DetailedResponder() = std::move(responder);
}

QString GetOpenFileName(QWidget* owner, const QString& initialPath, const QString& filter) {
    return AskForFile(owner, FileDialogKind::Open, initialPath, filter);
}

QString GetSaveFileName(QWidget* owner, const QString& initialPath, const QString& filter) {
    return AskForFile(owner, FileDialogKind::Save, initialPath, filter);
}

void SetFileDialogResponder(FileDialogResponder responder) {
    FileResponder() = std::move(responder);
}

} // namespace zelmor::ui
