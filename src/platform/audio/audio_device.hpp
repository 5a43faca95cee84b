#pragma once

#include <optional>
#include <span>

namespace tapir::platform {

// A stream of 32-bit float mono samples, full scale +-1.
struct AudioFormat {
  int sample_rate;     // samples a second
  int buffer_samples;  // samples in each buffer the device asks for
};

// What a device plays: the speaker's renderer.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills the next buffer of the stream; called by the device's own thread, in real time.
  virtual void Fill(std::span<float> out) = 0;
  // Asked by the device's thread once its whole ring holds silence: true when nothing sounds and
  // nothing waits to, and then the stream may stand, asked for nothing, until the source calls
  // the device's Wake; the next Fill is then the first of the stream started again. False: the
  // stream goes on. A device that never asks keeps its stream going while open.
  virtual bool Stand() { return false; }
};

// An audio output under the speaker, which opens it when sound is wanted and closes it after a
// silence. The speaker calls Open, Start and Close from its own thread, and destroys the device
// there after the last Close, so a device may keep state bound to that thread; construction
// must load nothing, as the first Open is when sound is first wanted.
// Real: AlsaAudioDevice; fake: FakeAudioDevice (tests/platform/audio).
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the output for `wanted`, paused: `source` is asked for nothing before Start. Returns
  // the format the device took, or nothing when there is no device to be had (and then nothing
  // is held). May load the device's library, and print nothing.
  virtual std::optional<AudioFormat> Open(const AudioFormat& wanted, AudioSource& source) = 0;
  // Starts asking `source` for buffers, one after another at the output's pace, from a thread of
  // the device's (the speaker's thread takes no asynchronous signals, nor does a thread started
  // from it). REQUIRES: open
  virtual void Start() = 0;
  // Stops the stream and releases the output; once it returns, `source` is asked no more and no
  // thread of the device's is left. REQUIRES: open
  virtual void Close() = 0;
  // Starts the stream that stands since its source's Stand said so; called by the source with
  // its own lock held, from any thread, so it only tells the device's thread. REQUIRES: open
  virtual void Wake() {}
};

}  // namespace tapir::platform
