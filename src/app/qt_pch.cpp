// Compiled only to build the precompiled Qt and plot headers that the
// window, its tests and its benchmarks reuse.
