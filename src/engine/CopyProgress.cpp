#include "CopyProgress.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "FileActions.h"
#include "FileQueries.h"

namespace quillmar {
namespace {

constexpr std::uint64_t kRefreshMs = 30;

// 125 tenths -> "12.5%", 130 -> "13%".
std::string PercentText(std::uint64_t tenths) {
    char text[32];
    auto whole = static_cast<unsigned long long>(tenths / 10);
    auto tenth = static_cast<unsigned>(tenths % 10);
    if (tenth != 0)
        std::snprintf(text, sizeof text, "%llu.%u%%", whole, tenth);
    else
        std::snprintf(text, sizeof text, "%llu%%", whole);
    return text;
}

}  // namespace

CopyProgress::CopyProgress(SyncContext& context, std::uint64_t sourceSize)
    : m_context(context), m_size(sourceSize), m_active(sourceSize > kProgressMinSize) {}

void CopyProgress::Begin(bool targetExisted, std::string_view targetName) {
    Begin(std::string(targetExisted ? "Updating: " : "Copying: ") + std::string(targetName));
}

void CopyProgress::Begin(std::string_view caption) {
    if (!m_active) return;
    m_startTime = m_context.clock.Now();
    RunView& view = m_context.view;
    view.SetText(Label::Copying, std::string(caption));
    view.SetText(Label::Status, "Size: " + FormatNumber(static_cast<double>(m_size), 0));
    view.SetText(Label::Progress, "");
    view.SetVisible(Label::Copying, true);
    view.SetVisible(Label::Status, true);
}

void CopyProgress::Refresh(std::uint64_t position) {
    std::uint64_t tick = m_context.clock.TickMs();
    if (tick <= m_nextTick) return;
    RunView& view = m_context.view;
    // Tenths of a percent, measured at the start of the chunk; 128-bit so no size overflows.
    auto tenths = static_cast<std::uint64_t>(static_cast<unsigned __int128>(position) * 1000 / m_size);
    int width =
        static_cast<int>(std::lround(view.BarBoxWidth(Bar::Progress) * static_cast<double>(tenths) / 1000.0));
    if (view.BarWidth(Bar::Progress) != width) {
        view.SetBarWidth(Bar::Progress, width);
        if (tenths % 5 == 0) {
            view.SetText(Label::Progress, PercentText(tenths));
            double elapsed = static_cast<double>(m_context.clock.Now() - m_startTime);
            double done = static_cast<double>(position) / static_cast<double>(m_size);
            view.SetText(Label::TimeRemaining, TimeRemainingText(std::floor(elapsed / done - elapsed)));
        }
        m_context.pump.PumpEvents();
    }
    m_nextTick = tick + kRefreshMs;
}

void CopyProgress::Finish() {
    if (!m_active) return;
    RunView& view = m_context.view;
    view.SetText(Label::TimeRemaining, "");
    int full = view.BarBoxWidth(Bar::Progress);
    if (view.BarWidth(Bar::Progress) != full) view.SetBarWidth(Bar::Progress, full);
    view.SetVisible(Label::Copying, false);
    view.SetVisible(Label::Status, false);
    if (!view.Text(Label::Progress).empty()) view.SetText(Label::Progress, "100%");
}

void CopyProgress::Abandon() {
    if (!m_active) return;
    RunView& view = m_context.view;
    view.SetText(Label::TimeRemaining, "");
    view.SetVisible(Label::Copying, false);
    view.SetVisible(Label::Status, false);
}

std::string TimeRemainingText(double remaining) {
    long long r = std::llround(remaining);
    if (r < 5) return "";
    if (r > 3600)
        return std::to_string(r / 3600) + " Hours " + std::to_string((r % 3600) / 60) + " Mins Remaining";
    if (r > 60) return std::to_string(r / 60) + " Mins " + std::to_string(r % 60) + " Secs Remaining";
    return std::to_string(r) + " Secs Remaining";
}

}  // namespace quillmar
