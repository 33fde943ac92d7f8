/*
 * Shows a Dialog model as a Qt dialog and sends what a person does back to it as window messages.
 * Build makes the widgets and Watch ties them to control ids; Refresh then copies the model's
 * state onto them. Keys, clicks and picks arrive through the event filter or a signal and go to
 * Deliver, which runs the model and then closes the window or refreshes it. The model decides what
 * is shown: a typed character appears in an edit only through the refresh. refreshing_ marks the
 * time when changes come from the model and must not be sent back.
 */
#include "platform/ui/qt/dialog_view.h"

#include <exception>
#include <string>

#include <QApplication>
#include <QPalette>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qy::ui::qt {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Fields can take a label on their left and a spin on their right; choices are set side by side in
// a group box.
bool IsField(const Control& c) { return c.Kind() == ControlKind::Edit || c.Kind() == ControlKind::DropList; }
bool IsChoice(const Control& c) { return c.Kind() == ControlKind::CheckBox || c.Kind() == ControlKind::RadioButton; }

}  // namespace

DialogView::DialogView(Dialog& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(Q(model.Caption()));
    setModal(true);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowContextHelpButtonHint, (model.Template().exStyle & WS_EX_CONTEXTHELP) != 0);
    setWindowFlags(flags);
    // Build comes first, because Refresh walks the map that Build fills.
    Build();
    Refresh();
}

DialogView::~DialogView() = default;

void DialogView::Watch(QWidget* widget, int id) {
    widget->installEventFilter(this);
    ids_[widget] = id;
    // Static controls share one id, so they cannot be looked up by it. They are still in ids_,
    // which is keyed by widget, so their events are recognised.
    if (id != IDC_STATIC) {
        widgets_[id] = widget;
    }
}

QWidget* DialogView::WidgetOf(int id) const {
    const auto it = widgets_.find(id);
    // Null for an id that was not registered; callers have to allow for it.
    return it == widgets_.end() ? nullptr : it->second;
}

// Walks the controls in template order with one index, which the helpers advance when a row uses
// up several controls. A label, an edit and a spin whose buddy is that edit become one form row,
// and the index ends on the spin, so the loop goes on with the next unused control. Push buttons
// met by the main loop are gathered in a row at the bottom. Widgets are created without a parent;
// the layouts they are added to give them one, and that parent deletes them.
void DialogView::Build() {
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();

    const auto& controls = model_.Controls();
    // Builds the widget of one control; a spin becomes its two arrows.
    auto widgetFor = [&](const Control& c) -> QWidget* {
        const int id = c.Id();
        switch (c.Kind()) {
            case ControlKind::Edit: {
                auto* edit = new QLineEdit;
                edit->setMinimumWidth(180);
                Watch(edit, id);
                return edit;
            }
            case ControlKind::DropList: {
                auto* combo = new QComboBox;
                // The activated signal comes from a person's pick only, not from the index that
                // Refresh sets.
                connect(combo, &QComboBox::activated, this, [this, id](int index) {
                    if (!refreshing_) Deliver({WM_PICKENTRY, id, static_cast<WPARAM>(index)});
                });
                Watch(combo, id);
                return combo;
            }
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: {
                QAbstractButton* button = c.Kind() == ControlKind::CheckBox
                                              ? static_cast<QAbstractButton*>(new QCheckBox(Q(c.GetWindowText())))
                                              : new QRadioButton(Q(c.GetWindowText()));
                button->setAutoExclusive(false);  // the model keeps the groups
                // Qt has already toggled the button when clicked fires. The refresh after the
                // delivery sets it to the state the model decided on, which may be the old one.
                connect(button, &QAbstractButton::clicked, this, [this, id] {
                    if (!refreshing_) Deliver({WM_LBUTTONDOWN, id});
                });
                Watch(button, id);
                return button;
            }
            case ControlKind::Spin: {
                auto* arrows = new QWidget;
                auto* row = new QVBoxLayout(arrows);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(0);
                for (bool up : {true, false}) {
                    auto* arrow = new QToolButton;
                    arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
                    arrow->setFixedSize(18, 12);
                    // A click on an arrow must not take Qt's focus away from the field being
                    // edited.
                    arrow->setFocusPolicy(Qt::NoFocus);
                    connect(arrow, &QToolButton::clicked, this,
                            [this, id, up] { Deliver({WM_SPINARROW, id, up ? 1u : 0u}); });
                    row->addWidget(arrow);
                }
                Watch(arrows, id);
                return arrows;
            }
            default: {
                auto* label = new QLabel(Q(c.GetWindowText()));
                Watch(label, id);
                return label;
            }
        }
    };
    // A field with the spin that follows it when the spin is its buddy.
    auto fieldAt = [&](std::size_t& i) -> QWidget* {
        QWidget* field = widgetFor(*controls[i]);
        if (i + 1 < controls.size() && controls[i + 1]->Kind() == ControlKind::Spin &&
            static_cast<const Spin&>(*controls[i + 1]).Buddy() == controls[i]->Id()) {
            auto* pair = new QWidget;
            auto* row = new QHBoxLayout(pair);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(field, 1);
            row->addWidget(widgetFor(*controls[++i]));
            return pair;
        }
        return field;
    };

    // A read-only edit with no label before it that stands before a field is that field's label, whose text
    // the dialog changes at run time: it is drawn as a label.
    auto isLabelEdit = [&](std::size_t i) {
        const Control& c = *controls[i];
        return c.Kind() == ControlKind::Edit && static_cast<const EditControl&>(c).IsReadOnly() &&
               i + 1 < controls.size() && IsField(*controls[i + 1]) &&
               (i == 0 || controls[i - 1]->Kind() != ControlKind::Label);
    };
    // One row of a form: a label (or a label-edit) beside its field, a field alone, or a control alone.
    auto addRow = [&](QFormLayout* rows, std::size_t& i) {
        const Control& c = *controls[i];
        if (c.Kind() == ControlKind::Label && i + 1 < controls.size() && IsField(*controls[i + 1])) {
            QWidget* label = widgetFor(c);
            ++i;
            rows->addRow(label, fieldAt(i));
        } else if (isLabelEdit(i)) {
            auto* label = static_cast<QLineEdit*>(widgetFor(c));
            label->setFrame(false);
            label->setFocusPolicy(Qt::NoFocus);
            label->setStyleSheet("QLineEdit { background: transparent; border: none; }");
            // Refresh looks for this mark and then leaves the palette alone.
            label->setProperty("qyLabel", true);
            ++i;
            rows->addRow(label, fieldAt(i));
        } else if (IsField(c)) {
            rows->addRow(QString(), fieldAt(i));
        } else {
            rows->addRow(widgetFor(c));
        }
    };

    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        switch (c.Kind()) {
            case ControlKind::GroupBox: {
                // The box holds the choices after it, or else the rows after it up to the next box or button.
                auto* box = new QGroupBox(Q(c.GetWindowText()));
                Watch(box, c.Id());
                // The first control after the box settles its layout. Choices are taken only while
                // they follow one another, so a field after the last choice falls outside the box.
                if (i + 1 < controls.size() && IsChoice(*controls[i + 1])) {
                    auto* inside = new QHBoxLayout(box);
                    while (i + 1 < controls.size() && IsChoice(*controls[i + 1])) {
                        inside->addWidget(widgetFor(*controls[++i]));
                    }
                    inside->addStretch();
                } else {
                    auto* inside = new QFormLayout(box);
                    inside->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
                    while (i + 1 < controls.size() && controls[i + 1]->Kind() != ControlKind::GroupBox &&
                           controls[i + 1]->Kind() != ControlKind::PushButton) {
                        // The increment steps onto the first control of the row, and addRow moves
                        // the same index further through its reference, so the loop test looks at
                        // the next unused control.
                        addRow(inside, ++i);
                    }
                }
                form->addRow(box);
                break;
            }
            case ControlKind::PushButton: {
                auto* button = new QPushButton(Q(c.GetWindowText()));
                // Qt would let Return click an auto-default button by itself; here Return goes to
                // the model as VK_RETURN.
                button->setAutoDefault(false);
                const int id = c.Id();
                connect(button, &QPushButton::clicked, this, [this, id] { Deliver({WM_LBUTTONDOWN, id}); });
                Watch(button, id);
                buttons->addWidget(button);
                break;
            }
            default: addRow(form, i); break;
        }
    }
    outer->addStretch();
    outer->addLayout(buttons);
}

// Copies the model's state onto the watched widgets. The casts of the controls rely on Build's
// pairing of widget class and control kind: a QLineEdit is made only for an edit and a QComboBox
// only for a drop list. A change to that pairing has to be made here too.
void DialogView::Refresh() {
    refreshing_ = true;
    const ToolTipCtrl* tips = model_.ToolTips();
    for (const auto& [object, id] : ids_) {
        auto* widget = static_cast<QWidget*>(object);
        const Control* c = model_.FindControl(id);
        if (c == nullptr) {
            continue;
        }
        widget->setVisible(c->IsWindowVisible());
        widget->setEnabled(c->IsWindowEnabled());
        widget->setToolTip(tips != nullptr && tips->IsActive() ? Q(tips->TextOf(id)) : QString());
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const auto& model = static_cast<const EditControl&>(*c);
            const QString text = Q(model.GetWindowText());
            // Setting the text also moves the cursor and drops the undo history, so text that is
            // already right is left alone.
            if (edit->text() != text) {
                edit->setText(text);
            }
            edit->setReadOnly(model.IsReadOnly());
            // A read-only field shows the window's colour, as the system draws one, so it does not look
            // editable; a label-edit keeps its label look.
            if (!edit->property("qyLabel").toBool()) {
                QPalette colours = edit->palette();
                const QPalette standard = QApplication::palette(edit);
                colours.setColor(QPalette::Base, model.IsReadOnly() ? standard.color(QPalette::Window)
                                                                    : standard.color(QPalette::Base));
                edit->setPalette(colours);
            }
            // This has to follow setText, which puts the cursor at the end. Qt wants a start and a
            // length: a selection from 2 to 5 becomes 2 and 3.
            edit->setSelection(model.SelStart(), model.SelEnd() - model.SelStart());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const auto& model = static_cast<const ComboBox&>(*c);
            QStringList entries;
            for (int e = 0; e < model.GetCount(); ++e) {
                entries << Q(model.GetLBText(e));
            }
            QStringList shown;
            for (int e = 0; e < combo->count(); ++e) {
                shown << combo->itemText(e);
            }
            // The list is refilled only when it differs, because clearing it would also drop the
            // current entry on every refresh.
            if (shown != entries) {
                combo->clear();
                combo->addItems(entries);
            }
            combo->setCurrentIndex(model.GetCurSel());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->isCheckable()) {
                button->setChecked(static_cast<const Button&>(*c).GetCheck() == BST_CHECKED);
            }
            button->setText(Q(c->GetWindowText()));
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(Q(c->GetWindowText()));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(Q(c->GetWindowText()));
        }
    }
    // The focus follows the model. It is set after the loop because a widget that is still
    // disabled cannot take it.
    if (QWidget* focused = WidgetOf(model_.GetFocus()); focused != nullptr && !focused->hasFocus()) {
        focused->setFocus(Qt::OtherFocusReason);
    }
    refreshing_ = false;
}

// Messages from the view reach the model through here. An exception must not escape into Qt's
// event loop, so it is shown to the person and ends the dialog with -1, unless the model had
// already ended with a code of its own.
void DialogView::Deliver(const Message& message) {
    try {
        model_.Deliver(message);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, Q(model_.Caption()), Q(error.what()));
        if (!model_.IsEnded()) {
            model_.EndDialog(-1);
        }
    }
    // An ended model closes the window with its code and is not drawn again. Otherwise one message
    // may have changed several controls, so all of them are refreshed.
    if (model_.IsEnded()) {
        QDialog::done(model_.EndCode());
        return;
    }
    Refresh();
}

// Returns true when the key is used up and must not reach the widget. Return, Escape, Tab and F1
// concern the whole dialog and are sent with control 0; after Tab, the refresh moves Qt's focus to
// where the model put it. Of the remaining keys only those for a line edit are translated. Other
// widgets handle theirs, so a space on a check box comes back through its clicked signal.
bool DialogView::ForwardKey(int control, QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Deliver({WM_KEYDOWN, 0, VK_RETURN}); return true;
        case Qt::Key_Escape: Deliver({WM_KEYDOWN, 0, VK_ESCAPE}); return true;
        case Qt::Key_Tab: Deliver({WM_KEYDOWN, 0, VK_TAB}); return true;
        case Qt::Key_Backtab: return true;
        case Qt::Key_F1: Deliver({WM_KEYDOWN, 0, VK_F1}); return true;
        default: break;
    }
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(control));
    if (edit == nullptr) {
        return false;
    }
    // The caret or selection a person made with the mouse or arrows travels with the next change.
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    // Sends the start and end positions: with "bc" marked in "abcd" that is 1 and 3, and a bare
    // caret after "ab" gives 2 and 2.
    const auto select = [&] { Deliver({EM_SETSEL, control, static_cast<WPARAM>(start), end}); };
    if (key->matches(QKeySequence::Paste)) {
        // The model replaces its own selection, so it must learn of the widget's before the paste;
        // the same holds for the deletions and typed text below.
        select();
        Deliver({WM_PASTE, control, 0, 0, QApplication::clipboard()->text().toStdString()});
        return true;
    }
    if (key->key() == Qt::Key_Backspace) {
        select();
        Deliver({WM_CHAR, control, VK_BACK});
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        select();
        Deliver({WM_KEYDOWN, control, VK_DELETE});
        return true;
    }
    const std::string typed = key->text().toStdString();
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 || typed.empty() || static_cast<unsigned char>(typed[0]) < 0x20 || typed[0] == 0x7F) {
        return false;  // caret moves, copying and the like are the widget's own
    }
    // One selection message is enough for the whole text, since the model moves its caret on after
    // each character it accepts.
    select();
    for (char c : typed) {
        // The text goes byte by byte. The cast through unsigned char keeps a byte above 0x7F from
        // being sign-extended into a huge WPARAM.
        Deliver({WM_CHAR, control, static_cast<WPARAM>(static_cast<unsigned char>(c))});
        // A handler may end the dialog on a character; the rest of the text then has no dialog to
        // go to.
        if (model_.IsEnded()) {
            break;
        }
    }
    return true;
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
    const auto it = ids_.find(watched);
    // Events that arrive during a refresh are caused by the view itself and take Qt's normal path.
    if (it == ids_.end() || refreshing_) {
        return QDialog::eventFilter(watched, event);
    }
    const int id = it->second;
    switch (event->type()) {
        case QEvent::KeyPress: return ForwardKey(id, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
            // Buttons report through their clicked signal, so sending the press too would deliver
            // one click twice. Returning false lets the edit place its caret and the drop list
            // open.
            if (qobject_cast<QLineEdit*>(watched) != nullptr || qobject_cast<QComboBox*>(watched) != nullptr) {
                Deliver({WM_LBUTTONDOWN, id});
            }
            return false;
        // Accepting the query tells Qt that the widget has help, so a click in What's This mode
        // leads to the WhatsThis event below.
        case QEvent::QueryWhatsThis: event->accept(); return true;
        case QEvent::WhatsThis: Deliver({WM_HELPCLICK, id}); return true;
        default: return QDialog::eventFilter(watched, event);
    }
}

// Receives keys that the focused widget left unused, and applies them to the control that has the
// model's focus.
void DialogView::keyPressEvent(QKeyEvent* event) {
    if (!ForwardKey(model_.GetFocus(), event)) {
        QDialog::keyPressEvent(event);
    }
}

// QDialog::reject is not called, as it would close the window regardless. Deliver closes it
// through done once the model has ended; if the model stays open, so does the window.
void DialogView::reject() {
    // Closing the window is a cancel, which the model may refuse.
    Deliver({WM_KEYDOWN, 0, VK_ESCAPE});
}

int DialogView::Run() {
    // The model may have changed since the constructor drew it.
    Refresh();
    exec();
    // The result is the model's end code, not what exec returned; -1 also covers a window loop
    // that stopped while the model was still open.
    return model_.IsEnded() ? model_.EndCode() : -1;
}

}  // namespace qy::ui::qt
