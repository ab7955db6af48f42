// Text subtitles arrive as lines that may overlap, come out of order or
// leave gaps; a timed-text track needs one sample after the other. The
// serializer takes the lines and hands out a gap-free run of packets, each
// holding every line on screen during its span (empty packets between).
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

// The top position of a line that has none.
inline constexpr uint32_t kNoTopPosition = 0x7FFFFFFF;

struct VNSubLine {
    // The text gets a "\n" at its end when it has none; no position, not forced.
    VNSubLine(const QString& text, uint32_t begin, uint32_t end);
    VNSubLine(const QString& text, uint32_t begin, uint32_t end, uint32_t top, uint32_t forced);

    // "\"%@\", from %d s to %d s": the text less its last character.
    QString description() const;

    QString line;             // always ends with "\n"
    uint32_t begin_time = 0;  // in the caller's unit (milliseconds for the text importers)
    uint32_t end_time = 0;    // exclusive
    uint32_t no = 0;          // input order, set by the serializer
    uint32_t top = 0;         // kNoTopPosition for none
    uint32_t forced = 0;
};

class VNSubSerializer {
public:
    // Drops a line that ends before it begins (or as it begins, unless it
    // begins at 0), and one that ends within what was already handed out.
    void addLine(VNSubLine line);

    // The next packet; nothing when no line is pending or, before
    // setFinished, when the lines so far do not settle it yet.
    std::optional<VNSubLine> getSerializedPacket();
    // The next packet made of lines, without the empty packet of a gap.
    std::optional<VNSubLine> getNextRealSerializedPacket();

    void setFinished(bool finished) { _finished = finished; }
    bool finished() const { return _finished; }
    bool isEmpty() const { return lines.empty(); }
    bool positionInformation() const { return position_information; }
    void setPositionInformation(bool value) { position_information = value; }
    bool forced() const { return _forced; }
    void setForced(bool value) { _forced = value; }

    // "lines left: %lu finished inputting: %d"
    QString description() const;

private:
    // Pending lines by begin time, ties in input order: a tree, so that a
    // line placed anywhere in a long list costs a logarithm, not a shift.
    using Order = std::pair<uint32_t, uint32_t>;  // begin_time, no
    std::map<Order, VNSubLine> lines;
    bool _finished = false;
    bool position_information = false;
    bool _forced = false;
    bool handedOut = false;
    uint32_t last_begin_time = 0;
    uint32_t last_end_time = 0;
    uint32_t linesInput = 0;
};
