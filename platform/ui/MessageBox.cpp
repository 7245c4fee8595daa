/*
 * Shows message boxes and file dialogs, or passes them to responders attached to a window.
 * HandResponders keeps the shared Responders in a ResponderHolder child of the window.
 * RespondersOf climbs parentWidget from the owner to the first holder, so one handed to a window
 * answers for its children and for dialogs parented to it. ShowMessage and AskForFile try the
 * matching responder member first and open the toolkit dialog only when there is none.
 * MakeMessageBox builds the very box ShowMessage runs.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/DialogBase.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zelmor::ui {
namespace {

// Carries the responders handed to a window, as a child object of it, so that they live and
// die with that window.
class ResponderHolder : public QObject {
public:
    // With the window as QObject parent, the holder is deleted with the window, which drops its
    // share of the responders.
    ResponderHolder(QWidget& window, std::shared_ptr<const Responders> responders)
        : QObject(&window), responders(std::move(responders)) {}
    std::shared_ptr<const Responders> responders;
};

// The holder among `object`'s own children (a class without its own meta-object: found by its
// type, not through qobject_cast).
ResponderHolder* HolderOf(const QObject& object) {
    // Only direct children are searched, and the first holder wins; HandResponders keeps one per
    // window by replacing its contents.
    for (QObject* child : object.children()) {
        if (auto* holder = dynamic_cast<ResponderHolder*>(child)) {
            return holder;
        }
    }
    return nullptr;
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
    // Information leaves the switch and shares this return, which also covers any value outside
    // the enum.
    return QMessageBox::Information;
}

QString AskForFile(QWidget* owner, FileDialogKind kind, const QString& initialPath,
                   const QString& filter) {
    // Responders that exist but leave `file` empty still fall back to the real file dialog.
    if (const auto responders = RespondersOf(owner); responders && responders->file) {
        return responders->file(owner, kind, initialPath, filter);
    }
    return kind == FileDialogKind::Open
               ? QFileDialog::getOpenFileName(owner, ApplicationTitle(), initialPath, filter)
               : QFileDialog::getSaveFileName(owner, ApplicationTitle(), initialPath, filter);
}

} // namespace

void HandResponders(QWidget& window, std::shared_ptr<const Responders> responders) {
    // A second call replaces the responders in place rather than adding a holder. Handing null
    // stores null here, and RespondersOf stops at this holder, so the window no longer takes
    // responders from the windows above it.
    if (ResponderHolder* holder = HolderOf(window)) {
        holder->responders = std::move(responders);
        return;
    }
    new ResponderHolder(window, std::move(responders));
}

std::shared_ptr<const Responders> RespondersOf(const QWidget* widget) {
    // The walk stops at the nearest holder, even one holding null. It returns null only when no
    // ancestor has a holder.
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (const ResponderHolder* holder = HolderOf(*widget)) {
            return holder->responders;
        }
    }
    return nullptr;
}

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

int ShowMessage(QWidget* owner, const MessageRequest& request) {
    if (const auto responders = RespondersOf(owner); responders && responders->message) {
        return responders->message(owner, request);
    }
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, request);
    box->exec();
    // An OK box answers IDOK however it was closed.
    if (request.buttons == MessageButtons::Ok) {
        return IDOK;
    }
    // Only the Yes button gives IDYES. No, Escape (the escape button is No) and closing the window
    // all give IDNO.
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
    // With YesNoDefaultNo, Enter presses No, so a reflexive Enter keeps the work. For YesNo, Enter
    // presses Yes.
    const bool keepWork = request.buttons == MessageButtons::YesNoDefaultNo;
    box->setDefaultButton(keepWork ? QMessageBox::No : QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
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
    // Yes/No questions take the question icon; OK boxes take the information icon.
    return ShowMessage(owner,
                       MessageRequest{text, QString(), buttons,
                                      buttons == MessageButtons::Ok ? MessageIcon::Information
                                                                    : MessageIcon::Question});
}

int MessageBox(QWidget* owner, const QString& text, const QString& detail) {
    return ShowMessage(owner,
                       MessageRequest{text, detail, MessageButtons::Ok, MessageIcon::Information});
}

QString GetOpenFileName(QWidget* owner, const QString& initialPath, const QString& filter) {
    return AskForFile(owner, FileDialogKind::Open, initialPath, filter);
}

QString GetSaveFileName(QWidget* owner, const QString& initialPath, const QString& filter) {
    return AskForFile(owner, FileDialogKind::Save, initialPath, filter);
}

} // namespace zelmor::ui
