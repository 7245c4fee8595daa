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

int MessageBox(QWidget* owner, const QString& text, MessageButtons buttons) {
    if (DetailedResponder()) {
        return DetailedResponder()(owner, text, QString(), buttons);
    }
    if (Responder()) {
        return Responder()(owner, text, buttons);
    }
    if (buttons == MessageButtons::YesNo) {
        const auto answer = QMessageBox::question(owner, ApplicationTitle(), text,
                                                  QMessageBox::Yes | QMessageBox::No);
        return answer == QMessageBox::Yes ? IDYES : IDNO;
    }
    QMessageBox::information(owner, ApplicationTitle(), text);
    return IDOK;
}

void SetMessageResponder(MessageResponder responder) {
    Responder() = std::move(responder);
}

int MessageBox(QWidget* owner, const QString& text, const QString& detail) {
    if (DetailedResponder()) {
        return DetailedResponder()(owner, text, detail, MessageButtons::Ok);
    }
    if (Responder() || detail.isEmpty()) {
        return MessageBox(owner, text);
    }
    QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Ok, owner);
    box.setDetailedText(detail);
    box.exec();
    return IDOK;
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
