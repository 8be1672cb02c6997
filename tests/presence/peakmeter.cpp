// A level meter as volume controls open one, for the microphone watcher's
// tests: a recording from the source named by its argument with
// PA_STREAM_PEAK_DETECT (25 peaks a second, one float channel). It prints
// "ready" once the stream records, then runs until it is ended.

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <cstdio>

namespace {

const char *source = nullptr;

void onStream(pa_stream *stream, void *)
{
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
}

void onRead(pa_stream *stream, size_t, void *)
{
    const void *data = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &data, &length) == 0 && length > 0)
        pa_stream_drop(stream);
}

void onContext(pa_context *context, void *)
{
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 25, 1};
    pa_stream *stream = pa_stream_new(context, "Peak detect", &spec, nullptr);
    pa_stream_set_state_callback(stream, onStream, nullptr);
    pa_stream_set_read_callback(stream, onRead, nullptr);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_DONT_MOVE |
                                                      PA_STREAM_ADJUST_LATENCY);
    pa_stream_connect_record(stream, source, nullptr, flags);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: peakmeter SOURCE\n");
        return 2;
    }
    source = argv[1];
    pa_mainloop *mainloop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(mainloop), "peakmeter");
    pa_context_set_state_callback(context, onContext, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    int result = 0;
    pa_mainloop_run(mainloop, &result);
    return result;
}
