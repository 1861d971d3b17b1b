// FFmpeg's libraries, opened on first use rather than at process start: a table of their functions
// that the player calls (`Ff().avformat_open_input(...)`), filled from the installed libraries the
// first time a movie, a sound FFmpeg decodes or a picture scaling needs them.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The functions the player calls, by the library that exports them.
#define KES_FFMPEG_AVUTIL_FUNCTIONS(X) \
  X(av_channel_layout_compare)         \
  X(av_channel_layout_copy)            \
  X(av_channel_layout_default)         \
  X(av_channel_layout_uninit)          \
  X(av_dict_free)                      \
  X(av_dict_get)                       \
  X(av_dict_set)                       \
  X(av_fast_malloc)                    \
  X(av_frame_alloc)                    \
  X(av_frame_free)                     \
  X(av_frame_move_ref)                 \
  X(av_frame_unref)                    \
  X(av_free)                           \
  X(av_freep)                          \
  X(av_get_bytes_per_sample)           \
  X(av_get_sample_fmt_name)            \
  X(av_gettime_relative)               \
  X(av_log)                            \
  X(av_log_set_flags)                  \
  X(av_malloc)                         \
  X(av_rescale_q)                      \
  X(av_samples_get_buffer_size)

#define KES_FFMPEG_SWSCALE_FUNCTIONS(X) \
  X(sws_freeContext)                    \
  X(sws_getCachedContext)               \
  X(sws_getContext)                     \
  X(sws_scale)

#define KES_FFMPEG_SWRESAMPLE_FUNCTIONS(X) \
  X(swr_alloc_set_opts2)                   \
  X(swr_convert)                           \
  X(swr_free)                              \
  X(swr_get_out_samples)                   \
  X(swr_init)

#define KES_FFMPEG_AVCODEC_FUNCTIONS(X) \
  X(av_packet_alloc)                    \
  X(av_packet_free)                     \
  X(av_packet_make_refcounted)          \
  X(av_packet_move_ref)                 \
  X(av_packet_ref)                      \
  X(av_packet_unref)                    \
  X(avcodec_alloc_context3)             \
  X(avcodec_decode_subtitle2)           \
  X(avcodec_find_decoder)               \
  X(avcodec_flush_buffers)              \
  X(avcodec_free_context)               \
  X(avcodec_open2)                      \
  X(avcodec_parameters_to_context)      \
  X(avcodec_receive_frame)              \
  X(avcodec_send_packet)                \
  X(avsubtitle_free)

#define KES_FFMPEG_AVFORMAT_FUNCTIONS(X) \
  X(av_find_best_stream)                 \
  X(av_format_inject_global_side_data)   \
  X(av_guess_frame_rate)                 \
  X(av_read_frame)                       \
  X(av_read_pause)                       \
  X(av_read_play)                        \
  X(av_seek_frame)                       \
  X(avformat_alloc_context)              \
  X(avformat_close_input)                \
  X(avformat_find_stream_info)           \
  X(avformat_free_context)               \
  X(avformat_network_deinit)             \
  X(avformat_network_init)               \
  X(avformat_open_input)                 \
  X(avio_alloc_context)                  \
  X(avio_context_free)                   \
  X(avio_feof)

// Every function of FFmpeg the player calls, under its own name; null until its library is open.
struct TFfmpegFunctions {
#define KES_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  KES_FFMPEG_AVUTIL_FUNCTIONS(KES_FFMPEG_MEMBER)
  KES_FFMPEG_SWSCALE_FUNCTIONS(KES_FFMPEG_MEMBER)
  KES_FFMPEG_SWRESAMPLE_FUNCTIONS(KES_FFMPEG_MEMBER)
  KES_FFMPEG_AVCODEC_FUNCTIONS(KES_FFMPEG_MEMBER)
  KES_FFMPEG_AVFORMAT_FUNCTIONS(KES_FFMPEG_MEMBER)
#undef KES_FFMPEG_MEMBER
};

// What a caller needs: picture scaling (libavutil and libswscale) or the whole set that movies and
// sounds use (with libswresample, libavcodec and libavformat).
enum class TFfmpegUse { Scaling, Everything };

// Opens the libraries that `use` needs, once per process and from any thread; true when they are
// open. A library that cannot be opened or lacks a function logs one error naming the library and
// the reason, and every later call answers false without trying again.
bool FfmpegLoadLibraries(TFfmpegUse use);

// The table. Only what FfmpegLoadLibraries opened is filled: a caller opens the libraries it needs
// first, and code that runs without them (a sound that is not FFmpeg's) calls nothing here.
const TFfmpegFunctions& Ff();

// Whether any of FFmpeg's libraries has been opened, and whether the one of this base name
// ("avformat", ...) has (tests check which uses do without them).
bool FfmpegLibrariesLoaded();
bool FfmpegLibraryLoaded(const std::string& library);

// Tests: open `fileName` in place of the library whose base name is `library` ("avformat", ...),
// and forget what was opened or failed so that the next use loads again. An empty name restores the
// installed library.
void FfmpegUseLibraryFileNameForTests(const std::string& library, const std::string& fileName);
void FfmpegForgetLibrariesForTests();
