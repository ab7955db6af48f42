#include "importers/text/VNSubSerializer.h"

#include <algorithm>
#include <iterator>

VNSubLine::VNSubLine(const QString& text, uint32_t begin, uint32_t end)
    : line(text.endsWith(u'\n') ? text : text + u'\n')
    , begin_time(begin)
    , end_time(end)
{
}

VNSubLine::VNSubLine(const QString& text, uint32_t begin, uint32_t end, uint32_t topPosition,
                     uint32_t isForced)
    : VNSubLine(text, begin, end)
{
    top = topPosition;
    forced = isForced;
}

QString VNSubLine::description() const
{
    return QStringLiteral("\"%1\", from %2 s to %3 s")
        .arg(line.left(line.size() - 1))
        .arg(qint32(begin_time))
        .arg(qint32(end_time));
}

void VNSubSerializer::addLine(VNSubLine line)
{
    if (line.begin_time >= line.end_time && line.begin_time != 0)
        return;
    // A packet never starts before the previous one ended: a line that is
    // over by then would give a packet that ends before it starts.
    if (handedOut && line.end_time <= last_end_time)
        return;
    line.no = linesInput++;
    // A line with the same begin as pending ones follows them: it came later.
    const Order key{line.begin_time, line.no};
    lines.emplace_hint(lines.end(), key, std::move(line));
}

std::optional<VNSubLine> VNSubSerializer::getSerializedPacket()
{
    if (lines.empty())
        return std::nullopt;
    std::optional<VNSubLine> packet;
    const uint32_t firstBegin = lines.begin()->second.begin_time;
    if (last_end_time < firstBegin)
        packet = VNSubLine(QStringLiteral("\n"), last_end_time, firstBegin);
    else
        packet = getNextRealSerializedPacket();
    if (!packet)
        return std::nullopt;
    last_begin_time = packet->begin_time;
    last_end_time = packet->end_time;
    handedOut = true;
    return packet;
}

std::optional<VNSubLine> VNSubSerializer::getNextRealSerializedPacket()
{
    if (lines.empty())
        return std::nullopt;
    const VNSubLine& first = lines.begin()->second;
    if (!_finished) {
        // The head is settled once a later line starts after every line
        // before it has ended.
        uint32_t latestEnd = first.end_time;
        bool settled = false;
        for (auto it = std::next(lines.begin()); it != lines.end(); ++it) {
            if (it->second.begin_time >= latestEnd) {
                settled = true;
                break;
            }
            latestEnd = std::max(latestEnd, it->second.end_time);
        }
        if (!settled)
            return std::nullopt;
    }

    QString text = first.line;
    const uint32_t start = last_end_time;
    uint32_t end = first.end_time;
    for (auto it = std::next(lines.begin()); it != lines.end(); ++it) {
        const VNSubLine& line = it->second;
        if (line.begin_time >= end)
            break;
        end = std::min(end, line.end_time);
        if (line.begin_time <= start)
            text += line.line;
        else
            end = std::min(end, line.begin_time);
    }
    VNSubLine packet(text, start, end, first.top, first.forced);

    // Lines ending with the packet go; only lines that start by its end can.
    for (auto it = lines.begin(); it != lines.end() && it->second.begin_time <= end;) {
        if (it->second.end_time == end)
            it = lines.erase(it);
        else
            ++it;
    }
    return packet;
}

QString VNSubSerializer::description() const
{
    return QStringLiteral("lines left: %1 finished inputting: %2")
        .arg(qulonglong(lines.size()))
        .arg(int(_finished));
}
