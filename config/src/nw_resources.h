// The NetWare dialogs' and sheets' part of the library's resources.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace palvor {

// Queue dialogs.
inline constexpr int kNdsContextDialog = 150;
inline constexpr int kNdsQueuePage = 188;
inline constexpr int kBinderyQueuePage = 189;
inline constexpr int kNewQueueDialog = 104;
inline constexpr int kConnectDialog = 223;
inline constexpr int kNewNdsQueueCaption = 61548;

// Bindery sheets.
inline constexpr int kBinderyPsCaption = 61626;
inline constexpr int kBinderyRpCaption = 61625;
inline constexpr int kBinderyAdvCaption = 61565;
inline constexpr int kPageBndPsDevice = 177;
inline constexpr int kPageBndRpDevice = 178;
inline constexpr int kPageBndPort = 179;
inline constexpr int kPageBndPrinter = 192;
inline constexpr int kPageBndNotify = 194;

// Directory sheets.
inline constexpr int kNdsPsCaption = 59192;
inline constexpr int kNdsRpCaption = 59193;
inline constexpr int kNdsAdvCaption = 61554;
inline constexpr int kPageNdsPsDevice = 103;
inline constexpr int kPageNdsRpDevice = 176;
inline constexpr int kPageNdsPort = 181;
inline constexpr int kPageNdsPrinter = 183;
inline constexpr int kPageNdsNotify = 182;

// A port's users to notify would be dropped because it services no queue.
inline constexpr int IDS_NOTIFY_DROPPED = 4840;

std::vector<platform::ui::StringEntry> netware_strings();
std::vector<platform::ui::DialogTemplate> netware_templates();

}  // namespace palvor
