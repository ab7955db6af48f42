// Qt's event dispatcher and network thread wake each other inside
// libraries built without ThreadSanitizer, which then sees unsynchronised
// accesses that are not ours. Only reports whose access was made directly
// by those libraries are suppressed; races in our code still stop the run.
// Linked into every test of the application, as the folder's helpers are.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Network.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n";
}
#endif
#endif
