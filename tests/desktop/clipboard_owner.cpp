// Another program on the desktop: owns CLIPBOARD with a text, or a text and an image at once as a
// spreadsheet does with copied cells, until someone else takes it. Prints "ready" once it owns the
// selection and "served <target>" after each request it answered, so a test knows it has been read. With
// --secret it marks the copy as a password manager does; with --silent it takes the selection and then never
// answers anyone, as a program that hangs does ("asked" once a request has come).
//   kestrova_clipboard_owner [--secret|--silent] <text> [<png file>]
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string text;
GdkPixbuf* image = nullptr;

enum Info : guint { kText = 1, kImage = 2, kSecretHint = 3 };

void serve(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == kText) gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
  else if (info == kSecretHint)
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("secret"), 6);
  else gtk_selection_data_set_pixbuf(data, image);
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  std::printf("served %s\n", target);
  std::fflush(stdout);
  g_free(target);
}

void lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool secret = argc > 1 && std::string(argv[1]) == "--secret";
  const bool silent = argc > 1 && std::string(argv[1]) == "--silent";
  if (secret || silent) {
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: kestrova_clipboard_owner [--secret|--silent] <text> [<png file>]\n");
    return 2;
  }
  text = argv[1];
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kText);
  if (secret) gtk_target_list_add(list, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 0, kSecretHint);
  if (argc == 3) {
    GError* error = nullptr;
    image = gdk_pixbuf_new_from_file(argv[2], &error);
    if (image == nullptr) {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[2], error->message);
      return 1;
    }
    gtk_target_list_add_image_targets(list, kImage, TRUE);
  }
  gint n = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(list, &n);
  if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), table, static_cast<guint>(n), serve,
                                   lost, nullptr))
    return 1;
  gtk_target_table_free(table, n);
  gtk_target_list_unref(list);
  std::printf("ready\n");
  std::fflush(stdout);
  if (silent) {
    // Says "asked" once something (a request) arrives on its connection, and reads none of it.
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    gdk_display_flush(gdk_display_get_default());
    pollfd fd{ConnectionNumber(x), POLLIN, 0};
    while (poll(&fd, 1, -1) < 0) {
    }
    std::printf("asked\n");
    std::fflush(stdout);
    for (;;) pause();  // ended by a signal
  }
  gtk_main();
  if (image != nullptr) g_object_unref(image);
  return 0;
}
