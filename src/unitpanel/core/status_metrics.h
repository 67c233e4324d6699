#pragma once

#include <string>
#include <string_view>

#include "unitpanel/core/status_report.h"

namespace glacien::unitpanel {

// The state as metrics in the OpenMetrics text form, which is also the Prometheus text form
// that node_exporter's textfile collector and promtool read: the condition is a state set in its
// sample layout (one sample per state, 1 for the current one) and the version an info metric,
// both declared as gauges, since the older form knows no other types. Ends with "# EOF".
std::string StatusMetrics(const StatusReport& report);
// When no state could be had (no control centre runs, or it has ended): only that it is down.
std::string StatusMetricsDown();

// A label value as the text form quotes it: backslash, double quote and line feed escaped, the
// program's 8-bit text in UTF-8.
std::string MetricLabelValue(std::string_view text);

}  // namespace glacien::unitpanel
