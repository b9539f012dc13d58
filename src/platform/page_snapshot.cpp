#define G_LOG_DOMAIN "kestrova"

#include "platform/page_snapshot.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/base64.hpp"
#include "lib/json.hpp"

// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova::platform {

namespace {

struct Pending {
  PageRect rect;
  std::function<void(Answer)> done;
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

cairo_status_t append_bytes(void* out, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

Answer png_of_part(cairo_surface_t* whole, const PageRect& rect) {
  if (cairo_surface_get_type(whole) != CAIRO_SURFACE_TYPE_IMAGE)
    return std::unexpected(std::string("the page's picture is not an image"));
  double scale_x = 1;
  double scale_y = 1;
  cairo_surface_get_device_scale(whole, &scale_x, &scale_y);
  const int width = cairo_image_surface_get_width(whole);
  const int height = cairo_image_surface_get_height(whole);
  auto device = [](std::uint64_t css, double scale, int limit) {
    return static_cast<int>(std::clamp(std::lround(static_cast<double>(css) * scale), 0L, static_cast<long>(limit)));
  };
  const int left = device(rect.x, scale_x, width);
  const int top = device(rect.y, scale_y, height);
  const int right = device(rect.x + rect.width, scale_x, width);
  const int bottom = device(rect.y + rect.height, scale_y, height);
  if (right <= left || bottom <= top) return std::unexpected(std::string("nothing of the page lies there"));

  SurfacePtr part(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top), cairo_surface_destroy);
  // Copied pixel for pixel: the part is drawn at the picture's own density.
  cairo_surface_set_device_scale(whole, 1, 1);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(part.get()), cairo_destroy);
  cairo_set_source_surface(cr.get(), whole, -left, -top);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  cr.reset();
  std::vector<std::uint8_t> png;
  if (cairo_surface_write_to_png_stream(part.get(), append_bytes, &png) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string("the page's picture could not be encoded"));
  return json::to_compact(json::Value("data:image/png;base64," + base64_encode(png)));
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer p) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
  GError* error = nullptr;
  cairo_surface_t* whole = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (whole == nullptr) {
    std::string why = error != nullptr ? error->message : "no picture";
    if (error != nullptr) g_error_free(error);
    pending->done(std::unexpected("the page could not be captured: " + why));
    return;
  }
  SurfacePtr owned(whole, cairo_surface_destroy);
  pending->done(png_of_part(whole, pending->rect));
}

}  // namespace

void snapshot_page(WebKitWebView* view, PageRect rect, std::function<void(Answer)> done) {
  auto pending = std::make_unique<Pending>(Pending{rect, std::move(done)});
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, pending.release());
}

}  // namespace kestrova::platform
