/*
 * Parses the input as a scenario and returns on a parse error. It then checks the number of
 * commands, that each time lies between zero and the bound, and that the times never go back. It
 * plays the commands on a simulated unit: at each command's time it sends the next of four set
 * requests while the unit is plugged in, and after the last command it sends all four. Each
 * reply's length is checked, and no command may be left unrun.
 */
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"

namespace glacien::fuzz {

namespace {

const std::vector<std::vector<uint8_t>> kRequests = {
    {0x01, 0x01, 0x04}, {0x01, 0x02, 0x04}, {0x01, 0x03, 0x04}, {0x01, 0x85, 0x04}};

void CheckOutcome(const sim::SimOutcome& out) {
  if (out.kind != sim::SimOutcome::Kind::kReply) return;
  const size_t n = out.reply.size();
  Check(n == 3 || n == 27 || n == 28 || n == 74, "a reply of a length the unit never sends");
}

}  // namespace

void Scenario(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<sim::ScenarioCommand> commands;
  try {
    commands = sim::ParseScenario(in, "fuzz");
  } catch (const sim::ScenarioError&) {
    return;
  }
  Check(commands.size() <= sim::kMaxScenarioCommands, "more commands than a scenario may hold");
  for (size_t i = 0; i < commands.size(); ++i) {
    Check(commands[i].at >= Millis(0), "a time before the start");
    Check(commands[i].at.count() <= static_cast<int64_t>(sim::kMaxScenarioSeconds * 1000),
          "a time beyond the bound");
    Check(i == 0 || commands[i - 1].at <= commands[i].at, "commands out of time order");
  }
  // Play it: one request of each kind at every command's time, then one after the last.
  sim::SimUnit unit(commands);
  size_t next = 0;
  for (const auto& c : commands) {
    unit.Advance(c.at);
    if (unit.plugged()) CheckOutcome(unit.Exchange(kRequests[next++ % kRequests.size()]));
  }
  // Going 1 ms past the last command's time lets that command run; with no commands the unit goes
  // to 1 ms.
  unit.Advance(commands.empty() ? Millis(1) : commands.back().at + Millis(1));
  Check(!unit.NextScenarioTime().has_value(), "a command left after its time");
  for (const auto& request : kRequests) CheckOutcome(unit.Exchange(request));
}

}  // namespace glacien::fuzz
