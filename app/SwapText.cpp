/*
 * Words for compressed memory and for where swap lives, with takes() building its sentence from
 * the pairs compressors() returns.
 */
#include "app/SwapText.h"

#include "core/Fmt.h"

namespace kestrova::SwapText {

std::string name(Compressor compressor) {
    switch (compressor) {
    case Compressor::zram: return "zram";
    case Compressor::zswap: return "zswap";
    case Compressor::none: break;
    }
    return {};
}

std::vector<std::pair<std::string, std::int64_t>> compressors(Compressor compressor, const CompressedRoom& room) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    if (compressor == Compressor::none) return out;
    const bool zram = compressor == Compressor::zram;
    // The named one is listed even at 0 bytes, while the other needs more than 0: zswap at 0 with
    // zram at 5 gives zswap 0, then zram 5.
    out.emplace_back(name(compressor), zram ? room.zram : room.zswap);
    // Both at once: each keeps its own figure.
    if (const std::int64_t other = zram ? room.zswap : room.zram; other > 0)
        out.emplace_back(name(zram ? Compressor::zswap : Compressor::zram), other);
    return out;
}

// Only the first entry gets the verb, as `text` is still empty then.
std::string takes(Compressor compressor, const CompressedRoom& room) {
    std::string text;
    for (const auto& [compressorName, bytes] : compressors(compressor, room))
        text += (text.empty() ? compressorName + " takes " : ", " + compressorName + " ") + Fmt::bytes(bytes);
    return text;
}

// The leading space lets the result be appended directly, even when empty.
std::string where(const SwapPlaces& places) {
    if (places.zram && places.disk) return " in zram and on your disk";
    if (places.zram) return " in zram";
    if (places.disk) return " on your disk";
    return {};
}

}  // namespace kestrova::SwapText
