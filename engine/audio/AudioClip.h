#pragma once
// A sound asset. For now only its description: the mixer that plays the samples comes later.
#include <string>

#include "engine/content/Record.h"

namespace skarvel {

class AudioClip : public Record {
public:
    std::string file;        // WAV file under the content folders
    float length = 0.0f;     // seconds
    int frequency = 48000;
    int channels = 1;

    template <class V> void Fields(V& v) {
        v("file", file);
        v("length", length);
        v("frequency", frequency);
        v("channels", channels);
    }
};

}  // namespace skarvel
