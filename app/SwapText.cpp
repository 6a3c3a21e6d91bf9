#include "app/SwapText.h"

namespace kestrova::SwapText {

std::string name(Compressor compressor) {
    switch (compressor) {
    case Compressor::zram: return "zram";
    case Compressor::zswap: return "zswap";
    case Compressor::none: break;
    }
    return {};
}

std::string where(const SwapPlaces& places) {
    if (places.zram && places.disk) return " in zram and on your disk";
    if (places.zram) return " in zram";
    if (places.disk) return " on your disk";
    return {};
}

}  // namespace kestrova::SwapText
