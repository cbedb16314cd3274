#pragma once

#include <vector>

#include "Scenario.h"

// The main window's scenarios that every back end must play out alike: uploads that
// succeed, Disconnect and close in the middle of the SRAM stream and of a QSPI block, a
// second Upload click, a silent device, and Enter and Escape idle and with a list open.
const std::vector<Scenario>& ScenarioTable();
