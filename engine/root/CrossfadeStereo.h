#pragma once

// Blends two stereo blocks linearly over the block, into `into`: with fadeOut the
// result starts on `from` and ends on `into`'s own signal, without it the other way
// round. Audio thread: no allocation, no lock.
void crossfadeStereo(float** into, float** from, unsigned frames, bool fadeOut);
