/*
 * Runs modal dialogs whose windows are built at run time from the current resource library's
 * template files. DoModal loads the form, checks its controls, connects OK and Cancel, calls
 * OnInitDialog, runs the window's event loop and destroys the window after OnDestroy. Meanwhile
 * DialogWindow hands closing, timer and private-message events back to the ResourceDialog that
 * owns it, and EndDialog records the result and stops the loop. Controls are looked up by number
 * in the live window, so the helpers do nothing before it exists or after it has gone.
 */
#include "platform/ui/ResourceDialog.h"

#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QUiLoader>

namespace platform {

namespace {

// Control 1 (IDOK) is the widget that the template names "ctl1".
QString ControlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

// Builds a template's top-level dialog as a DialogWindow, and everything else as Designer would.
class TemplateLoader : public QUiLoader {
public:
    TemplateLoader(ResourceDialog* owner, QWidget* parent) : m_pOwner(owner), m_pParent(parent) {}

    // The loader asks for the form's root first, so the first call makes the DialogWindow and
    // later ones go to the base class. A root that is not a QDialog leaves Top() null, which
    // LoadTemplate treats as failure.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (!m_pTop) {
            if (className != QLatin1String("QDialog"))
                return nullptr;
            m_pTop = new DialogWindow(m_pOwner, m_pParent);
            m_pTop->setObjectName(name);
            return m_pTop;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    DialogWindow* Top() const { return m_pTop; }

private:
    ResourceDialog* m_pOwner;
    QWidget* m_pParent;
    DialogWindow* m_pTop = nullptr;
};

// A null control fails for every kind, so a missing control is refused just like one of the wrong
// type. The casts accept derived classes: a check box passes as a Button, and Area takes any
// widget.
bool IsOfKind(const QWidget* control, ControlKind kind) {
    switch (kind) {
    case ControlKind::Button:
        return qobject_cast<const QAbstractButton*>(control) != nullptr;
    case ControlKind::ComboBox:
        return qobject_cast<const QComboBox*>(control) != nullptr;
    case ControlKind::Label:
        return qobject_cast<const QLabel*>(control) != nullptr;
    case ControlKind::Area:
        return control != nullptr;
    case ControlKind::TreeList:
        return qobject_cast<const QTreeWidget*>(control) != nullptr;
    case ControlKind::ProgressBar:
        return qobject_cast<const QProgressBar*>(control) != nullptr;
    }
    return false;
}

// A template's button box holds its buttons as children, each with its role in the property
// "buttonRole" (the name of a QDialogButtonBox::ButtonRole): the box gets them with those roles,
// and so lays them out in the order the desktop's style puts such buttons.
void PlaceButtonsByRole(QWidget* window) {
    static const std::pair<const char*, QDialogButtonBox::ButtonRole> kRoles[] = {
        {"AcceptRole", QDialogButtonBox::AcceptRole},
        {"RejectRole", QDialogButtonBox::RejectRole},
        {"ActionRole", QDialogButtonBox::ActionRole},
        {"HelpRole", QDialogButtonBox::HelpRole},
    };
    for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button :
             box->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            // A button without the property, or with a role name not in the table, stays where the
            // template put it.
            const QByteArray name = button->property("buttonRole").toByteArray();
            for (const auto& [roleName, role] : kRoles)
                if (name == roleName)
                    box->addButton(button, role);
        }
    }
}

bool IsPrivateMessage(const QEvent* event) {
    return dynamic_cast<const PrivateMessageEvent*>(event) != nullptr;
}

} // namespace

QWidget* FindControl(const QWidget* root, int id) {
    if (!root)
        return nullptr;
    return root->findChild<QWidget*>(ControlName(id));
}

DialogWindow::DialogWindow(ResourceDialog* owner, QWidget* parent)
    : QDialog(parent), m_pOwner(owner) {}

// Esc and the close box arrive here. QDialog::reject is not called, so the window stays open
// unless OnCancel ends the dialog; EndDialog uses done(), which does not lead back here.
void DialogWindow::reject() {
    m_pOwner->OnCancel();
}

void DialogWindow::accept() {
    m_pOwner->OnOK();
}

void DialogWindow::timerEvent(QTimerEvent* event) {
    m_pOwner->DispatchTimer(event->timerId());
}

bool DialogWindow::event(QEvent* event) {
    if (IsPrivateMessage(event)) {
        const auto* message = static_cast<const PrivateMessageEvent*>(event);
        // The event counts as handled whatever OnMessage answers.
        m_pOwner->OnMessage(message->Message(), message->WParam(), message->LParam());
        return true;
    }
    return QDialog::event(event);
}

ResourceDialog::ResourceDialog(int templateId, QWidget* parent)
    : m_nTemplateId(templateId), m_pParent(parent) {}

ResourceDialog::~ResourceDialog() = default;

std::unique_ptr<DialogWindow> ResourceDialog::LoadTemplate() {
    const ResourceLibrary* library = ResourceContext::Current();
    if (!library)
        return nullptr;
    QFile form(library->TemplatePath(m_nTemplateId));
    if (!form.open(QIODevice::ReadOnly))
        return nullptr;
    TemplateLoader loader(this, m_pParent);
    QWidget* loaded = loader.load(&form, m_pParent);
    // The window may also have a Qt parent; deleting it through this pointer takes it off the
    // parent's list of children, so it is not deleted twice.
    std::unique_ptr<DialogWindow> window(loader.Top());
    if (!window || loaded != window.get())
        return nullptr;
    PlaceButtonsByRole(window.get());
    return window;
}

bool ResourceDialog::HasRequiredControls() const {
    for (const ControlId& control : RequiredControls())
        if (!IsOfKind(GetDlgItem(control.id), control.kind))
            return false;
    return true;
}

int ResourceDialog::DoModal() {
    // The member is set before the check because HasRequiredControls finds the controls through
    // it.
    m_pWindow = LoadTemplate();
    if (m_pWindow && !HasRequiredControls())
        m_pWindow.reset();
    // Without a usable window the answer is -1, and neither OnInitDialog nor OnDestroy runs.
    if (!m_pWindow)
        return -1;
    m_bEnded = false;
    m_nResult = -1;
    if (auto* ok = GetItem<QAbstractButton>(IDOK))
        QObject::connect(ok, &QAbstractButton::clicked, m_pWindow.get(), [this] { OnOK(); });
    if (auto* cancel = GetItem<QAbstractButton>(IDCANCEL))
        QObject::connect(cancel, &QAbstractButton::clicked, m_pWindow.get(),
                         [this] { OnCancel(); });
    OnInitDialog();
    // OnInitDialog may already have called EndDialog; exec() would show the window and start its
    // loop all the same.
    if (!m_bEnded)
        m_pWindow->exec();
    // The window goes now, its timers and pending messages with it; the members stay.
    OnDestroy();
    for (int qtId : std::as_const(m_timerIds))
        m_pWindow->killTimer(qtId);
    // The numbers must go with the window: a stale one could equal the number Qt gives a timer of
    // the next window.
    m_timerIds.clear();
    m_pWindow.reset();
    return m_nResult;
}

void ResourceDialog::EndDialog(int code) {
    // The first call wins: once the dialog has ended, a later EndDialog cannot change its code.
    if (!m_pWindow || m_bEnded)
        return;
    m_bEnded = true;
    m_nResult = code;
    // This hides the window and stops exec(), but the window itself lives until DoModal resets it,
    // so OnDestroy can still reach the controls.
    m_pWindow->done(code);
}

// True copies the controls into the members, false the members into the controls. The answer says
// only whether there was a window.
bool ResourceDialog::UpdateData(bool bSaveAndValidate) {
    if (!m_pWindow)
        return false;
    DoDataExchange(bSaveAndValidate);
    return true;
}

QWidget* ResourceDialog::GetDlgItem(int id) const {
    return FindControl(m_pWindow.get(), id);
}

void ResourceDialog::EnableItem(int id, bool enable) {
    QWidget* item = GetDlgItem(id);
    if (!item)
        return;
    item->setEnabled(enable);
    // The label that names the control looks as usable as the control.
    for (QLabel* label : m_pWindow->findChildren<QLabel*>())
        if (label->buddy() == item)
            label->setEnabled(enable);
}

void ResourceDialog::SetTimer(int id, int milliseconds) {
    if (!m_pWindow)
        return;
    // An id has one timer at most: SetTimer(5, 100) and then SetTimer(5, 200) leaves just the 200
    // ms one.
    KillTimer(id);
    m_timerIds.insert(id, m_pWindow->startTimer(milliseconds));
}

void ResourceDialog::KillTimer(int id) {
    const auto found = m_timerIds.find(id);
    if (found == m_timerIds.end())
        return;
    if (m_pWindow)
        m_pWindow->killTimer(found.value());
    m_timerIds.erase(found);
}

void ResourceDialog::DispatchTimer(int qtTimerId) {
    // Looks up the dialog's id from Qt's timer number. As -1 stands for an unknown timer, a timer
    // set with id -1 would never reach OnTimer.
    const int id = m_timerIds.key(qtTimerId, -1);
    if (id != -1)
        OnTimer(id);
}

void ResourceDialog::DoDataExchange(bool) {}

bool ResourceDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// The controls are read while the window still exists, then DoModal answers IDOK. OnCancel skips
// the reading, so the members keep their values.
void ResourceDialog::OnOK() {
    UpdateData(true);
    EndDialog(IDOK);
}

void ResourceDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void ResourceDialog::OnTimer(int) {}

bool ResourceDialog::OnMessage(int, quintptr, qintptr) {
    return false;
}

// Needs the live window, so call it from OnInitDialog on. The connection goes with the window and
// must be made again for each DoModal.
void ResourceDialog::OnClicked(int id, std::function<void()> handler) {
    if (auto* button = GetItem<QAbstractButton>(id))
        QObject::connect(button, &QAbstractButton::clicked, m_pWindow.get(), std::move(handler));
}

void ResourceDialog::OnSelChange(int id, std::function<void()> handler) {
    // The activated signal comes from the user's choice only, so filling the combo box through
    // DDX_CBIndex does not run the handler.
    if (auto* combo = GetItem<QComboBox>(id))
        QObject::connect(combo, &QComboBox::activated, m_pWindow.get(),
                         [handler = std::move(handler)](int) { handler(); });
}

// Any value but 0 ticks the box, and a ticked box reads back as 1: a 2 put in comes out as 1.
void ResourceDialog::DDX_Check(bool bSave, int id, int& value) {
    auto* box = GetItem<QAbstractButton>(id);
    if (!box)
        return;
    if (bSave)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

// An index of -1 means no selection, in both directions.
void ResourceDialog::DDX_CBIndex(bool bSave, int id, int& index) {
    auto* combo = GetItem<QComboBox>(id);
    if (!combo)
        return;
    if (bSave)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index);
}

// Exchanges the text of labels and buttons only; for another kind of control, or a missing one,
// text stays unchanged. A button's text includes the & of its mnemonic.
void ResourceDialog::DDX_Text(bool bSave, int id, QString& text) {
    QWidget* item = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(item)) {
        if (bSave)
            text = label->text();
        else
            label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
        if (bSave)
            text = button->text();
        else
            button->setText(text);
    }
}

} // namespace platform
