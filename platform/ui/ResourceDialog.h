#pragma once

#include "platform/base/PrivateMessage.h"
#include "platform/ui/ControlId.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <span>

class QAbstractButton;
class QComboBox;

namespace platform {

class ResourceDialog;

// The window of a resource dialog: routes Esc, the close box, timers and private messages to
// the dialog object.
class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(ResourceDialog* owner, QWidget* parent);

    void reject() override;
    void accept() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    ResourceDialog* m_pOwner;
};

// A modal dialog built from template N of the current resource library. Controls are found by
// their number (object name "ctl<N>"). Subclasses override the virtual steps and write their
// DoDataExchange plainly with the DDX helpers.
class ResourceDialog {
public:
    ResourceDialog(int templateId, QWidget* parent);
    virtual ~ResourceDialog();
    ResourceDialog(const ResourceDialog&) = delete;
    ResourceDialog& operator=(const ResourceDialog&) = delete;

    // Creates the window from the template, runs OnInitDialog and, unless the dialog already
    // ended there, the modal loop. Answers the end code, or -1 when the window cannot be made:
    // no such template, or one that lacks a control the dialog requires.
    int DoModal();
    void EndDialog(int code);
    // true: controls to members; false: members to controls.
    bool UpdateData(bool bSaveAndValidate = true);

    // The dialog's window while it exists (between creation and destruction in DoModal).
    QDialog* GetWindow() const { return m_pWindow.get(); }
    QWidget* GetDlgItem(int id) const;
    template <typename T> T* GetItem(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    void EnableItem(int id, bool enable);

    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);

    bool HasEnded() const { return m_bEnded; }

protected:
    // The numbered controls the dialog drives, each of the kind it relies on. The window is made
    // only when the template has them all, so the dialog code uses them without checking.
    virtual std::span<const ControlId> RequiredControls() const { return {}; }

    virtual void DoDataExchange(bool bSaveAndValidate);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnDestroy() {}
    virtual void OnTimer(int id);
    // A private message; answers whether the dialog handled it.
    virtual bool OnMessage(int message, quintptr wParam, qintptr lParam);

    // Connects the click of button id to handler (a command from a control).
    void OnClicked(int id, std::function<void()> handler);
    // Connects a new selection in combo box id to handler.
    void OnSelChange(int id, std::function<void()> handler);

    void DDX_Check(bool bSave, int id, int& value);
    void DDX_CBIndex(bool bSave, int id, int& index);
    void DDX_Text(bool bSave, int id, QString& text);
    template <typename T> void DDX_Control(bool bSave, int id, QPointer<T>& control) {
        (void)bSave;
        control = GetItem<T>(id);
    }

private:
    friend class DialogWindow;
    std::unique_ptr<DialogWindow> LoadTemplate();
    bool HasRequiredControls() const;
    void DispatchTimer(int qtTimerId);

    int m_nTemplateId;
    QPointer<QWidget> m_pParent;
    std::unique_ptr<DialogWindow> m_pWindow;
    QHash<int, int> m_timerIds; // dialog's id -> Qt's id
    bool m_bEnded = false;
    int m_nResult = -1;
};

// Numbered control lookup in any widget tree.
QWidget* FindControl(const QWidget* root, int id);

} // namespace platform
