#pragma once
// A person's window onto a dialog model: a modal QDialog with one widget per control, laid out in the
// template's order (a label beside the control after it, a spin's arrows beside its buddy, a group box
// round the buttons after it or else round the rows after it up to the next group box or push button, OK
// and Cancel at the foot). A read-only edit with no label before it that stands before a field is drawn as
// that field's label; other read-only edits show the window's colour. The view keeps no state of its own: every key,
// click, pick, arrow and help request is delivered to the model (Dialog::Deliver, the same event API the
// scripted host uses) and the widgets are then redrawn from the model. The caption's "?" and F1 reach the
// model's help handling; tooltips are the model's, shown while the model's tooltip control is active.
//
// The dialog must have been created (Dialog::Create) before the view is built. A QApplication must exist;
// the GUI thread only.
#include <map>
#include <vector>

#include <QDialog>

#include "platform/ui/dialog.h"

class QWidget;

namespace qy::ui::qt {

class DialogView : public QDialog {
public:
    explicit DialogView(Dialog& model, QWidget* parent = nullptr);
    ~DialogView() override;

    // Runs the window modally until the model ends; the model's end code (-1 when the view had to give up).
    int Run();
    // The widget of a control (null when it has none, as for a spin, whose arrows are its widgets).
    QWidget* WidgetOf(int id) const;
    // Redraws every widget from the model.
    void Refresh();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Built;
    void Build();
    void Deliver(const Message& message);
    bool ForwardKey(int control, QKeyEvent* key);
    void Watch(QWidget* widget, int id);

    Dialog& model_;
    std::map<int, QWidget*> widgets_;
    std::map<QObject*, int> ids_;
    bool refreshing_ = false;
};

}  // namespace qy::ui::qt
