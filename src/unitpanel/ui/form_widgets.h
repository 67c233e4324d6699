#pragma once

#include <QLabel>

#include <functional>

#include "unitpanel/core/form_model.h"
#include "unitpanel/ui/page_host.h"

class QComboBox;
class QGroupBox;
class QSpinBox;

namespace glacien::unitpanel::ui {

// A read-only value panel of the form: sunken, filled, one line of text.
QLabel* MakePanel(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A choice from a fixed list: typed text never changes it, so that keystrokes meant for another
// program cannot pick an alarm action or a fan mode. The arrow keys choose, and the list opens
// with a click, Space, F4 or Alt+Down.
QComboBox* MakeListBox(QWidget* parent);

// Each Render* draws a model control onto its widget and touches only what differs, so that a
// redraw with nothing new costs nothing and leaves the widget as the user left it.
void RenderPanel(QLabel* label, const Panel& panel);
void RenderLabel(QLabel* label, const Label& model);
void RenderGroup(QGroupBox* group, const Group& model);
void RenderCombo(QComboBox* box, const ComboBox& model);
void RenderSpin(QSpinBox* spin, const SpinEdit& model);
void PaintField(QWidget* w, Colour c);

using ComboOf = std::function<ComboBox&(FormModel&)>;
using CoreHandler = std::function<void(ControlCentre&)>;
// A list choice (the user's pick selects the item), then the core's handler.
void OnChosen(PageHost& host, QComboBox* box, ComboOf model, CoreHandler handler);
// Text typed into an editable box or an entry picked, then the core's handler.
void OnTyped(PageHost& host, QComboBox* box, ComboOf model, CoreHandler handler);

}  // namespace glacien::unitpanel::ui
