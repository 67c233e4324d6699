#include "unitpanel/ui/form_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/ui/qt_text.h"
#include "unitpanel/ui/state_colours.h"

namespace glacien::unitpanel::ui {

namespace {

void SetColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  if (w->palette().color(role) == colour) return;
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

// The palette the widget would have of its own: its parent's, which follows the theme.
QPalette Surroundings(const QWidget* w) {
  return w->parentWidget() != nullptr ? w->parentWidget()->palette() : QApplication::palette();
}

// The user is typing into it: what the model holds may lag a keystroke behind.
bool BeingEdited(const QWidget* w) {
  return w->hasFocus();
}

class ListBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (IsText(*e)) {
      e->ignore();
      return;
    }
    QComboBox::keyPressEvent(e);
  }
  void inputMethodEvent(QInputMethodEvent* e) override { e->ignore(); }

 private:
  // Text would select the first entry it begins. The arrow keys stay the keyboard's way of
  // choosing, as in any list, and Space opens it.
  static bool IsText(const QKeyEvent& e) {
    return !e.text().isEmpty() && e.text().at(0).isPrint() && e.key() != Qt::Key_Space;
  }
};

}  // namespace

QComboBox* MakeListBox(QWidget* parent) {
  return new ListBox(parent);
}

QLabel* MakePanel(QWidget* parent, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setAutoFillBackground(true);
  label->setAlignment(align);
  label->setMargin(2);
  return label;
}

void RenderPanel(QLabel* label, const Panel& panel) {
  if (label->text() != Q(panel.caption)) label->setText(Q(panel.caption));
  // A state (green, orange, red) is a filled badge; any other panel is a value on the theme's
  // field colour, the unknown ones greyed but readable.
  const QPalette around = Surroundings(label);
  const QColor base = around.color(QPalette::Base);
  QColor fill = base, text = around.color(QPalette::Text);
  if (!label->autoFillBackground()) {
    // A plain text beside the panels (the count-down): the state's colour, made readable.
    fill = around.color(QPalette::Window);
    text = IsStateColour(panel.font) ? ReadableOn(StateColour(panel.font), fill)
                                     : around.color(QPalette::WindowText);
  } else if (IsStateColour(panel.font)) {
    const Badge badge = BadgeFor(panel.font);
    fill = badge.fill;
    text = badge.text;
  } else if (panel.font == colour::kGray) {
    text = ReadableOn(around.color(QPalette::PlaceholderText), base);
  }
  SetColour(label, QPalette::Window, fill);
  SetColour(label, QPalette::WindowText, text);
  if (label->isVisibleTo(label->parentWidget()) != panel.visible) label->setVisible(panel.visible);
}

void RenderLabel(QLabel* label, const Label& model) {
  if (label->text() != Q(model.caption)) label->setText(Q(model.caption));
  if (label->isEnabled() != model.enabled) label->setEnabled(model.enabled);
  // Black is the theme's text colour, also for a label that showed a state before.
  const QPalette around = Surroundings(label);
  SetColour(label, QPalette::WindowText,
            model.font == colour::kBlack
                ? around.color(QPalette::WindowText)
                : ReadableOn(StateColour(model.font), around.color(QPalette::Window)));
}

void RenderGroup(QGroupBox* group, const Group& model) {
  if (group->title() != Q(model.caption)) group->setTitle(Q(model.caption));
}

void PaintField(QWidget* w, Colour c) {
  SetColour(w, QPalette::Base, ToQColor(c, Surroundings(w)));
}

void RenderCombo(QComboBox* box, const ComboBox& model) {
  const QSignalBlocker block(box);
  QStringList items;
  for (const std::string& item : model.items) items << Q(item);
  bool same = box->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = box->itemText(i) == items[i];
  if (!same) {
    box->clear();
    box->addItems(items);
  }
  if (box->isEditable()) {
    const int most = static_cast<int>(model.maxLength);
    if (most > 0 && box->lineEdit()->maxLength() != most) {
      box->lineEdit()->setMaxLength(most);
      // Wide enough for the whole text it may hold.
      box->setMinimumContentsLength(most);
      box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    if (!BeingEdited(box)) {
      if (box->currentIndex() != model.itemIndex) box->setCurrentIndex(model.itemIndex);
      if (box->currentText() != Q(model.text)) box->setEditText(Q(model.text));
    }
  } else if (box->currentIndex() != model.itemIndex) {
    box->setCurrentIndex(model.itemIndex);
  }
  if (box->isEnabled() != model.enabled) box->setEnabled(model.enabled);
  PaintField(box, model.color);
}

void RenderSpin(QSpinBox* spin, const SpinEdit& model) {
  const QSignalBlocker block(spin);
  if (spin->minimum() != model.minimum || spin->maximum() != model.maximum)
    spin->setRange(model.minimum, model.maximum);
  if (spin->suffix() != Q(model.unit)) spin->setSuffix(Q(model.unit));
  // A field the user is typing into keeps what is typed, whatever its state ("-", empty): the
  // model takes it once it is a number, and a field left empty shows the model again.
  if (!BeingEdited(spin) && spin->cleanText() != Q(model.text)) spin->setValue(model.Value());
  if (spin->isEnabled() != model.enabled) spin->setEnabled(model.enabled);
  PaintField(spin, model.color);
}

void OnChosen(PageHost& host, QComboBox* box, ComboOf model, CoreHandler handler) {
  QObject::connect(box, &QComboBox::activated, box, [&host, model, handler](int index) {
    host.Handle([&](ControlCentre& centre) {
      model(centre.form()).Select(index);
      handler(centre);
    });
  });
}

void OnTyped(PageHost& host, QComboBox* box, ComboOf model, CoreHandler handler) {
  QObject::connect(box, &QComboBox::currentTextChanged, box,
                   [&host, model, handler](const QString& t) {
                     host.Handle([&](ControlCentre& centre) {
                       model(centre.form()).SetText(S(t));
                       handler(centre);
                     });
                   });
}

}  // namespace glacien::unitpanel::ui
