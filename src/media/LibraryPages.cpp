#include "media/LibraryPages.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/Frame.h"

#if defined(Q_OS_LINUX)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace media {

#if defined(Q_OS_LINUX)
namespace {

struct Range {
  uintptr_t from, to;  // [from, to)
};

struct Walk {
  QString first, until;
  bool found = false, done = false;
  qint64 bytes = 0;
};

QString fileName(const dl_phdr_info& info) {
  return info.dlpi_name && *info.dlpi_name ? QFileInfo(QString::fromLocal8Bit(info.dlpi_name)).fileName() : QString();
}

// Whether the loader patched the object's code (text relocations): its
// read-only pages are then no longer copies of the file.
bool patchesText(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    const auto* d = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + ph.p_vaddr);
    for (; d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == DT_TEXTREL) return true;
      if (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)) return true;
    }
  }
  return false;
}

int dropObject(dl_phdr_info* info, size_t, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  if (walk.done) return 0;
  if (!walk.found) {
    if (walk.first.isEmpty() || fileName(*info) != walk.first) return 0;
    walk.found = true;
  } else if (!walk.until.isEmpty() && fileName(*info) == walk.until) {
    walk.done = true;
    return 1;  // the walk ends here
  }
  if (patchesText(*info)) return 0;
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Every page a written part touches, even in part, is kept: the loader
  // relocates those (PT_GNU_RELRO is written, then made read-only).
  std::vector<Range> written;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const bool writable = ph.p_type == PT_LOAD && (ph.p_flags & PF_W);
    if (!writable && ph.p_type != PT_GNU_RELRO && ph.p_type != PT_TLS && ph.p_type != PT_DYNAMIC) continue;
    const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
    written.push_back({at & ~(page - 1), (at + ph.p_memsz + page - 1) & ~(page - 1)});
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W)) continue;
    // Whole pages only, backed by the file (p_filesz) and clear of the written parts.
    const uintptr_t at = info->dlpi_addr + ph.p_vaddr;
    std::vector<Range> left{{(at + page - 1) & ~(page - 1), (at + ph.p_filesz) & ~(page - 1)}};
    for (const Range& w : written) {
      std::vector<Range> next;
      for (const Range& r : left) {
        if (w.to <= r.from || w.from >= r.to) {
          next.push_back(r);
          continue;
        }
        if (r.from < w.from) next.push_back({r.from, w.from});
        if (w.to < r.to) next.push_back({w.to, r.to});
      }
      left = std::move(next);
    }
    for (const Range& r : left) {
      if (r.to <= r.from) continue;
      if (madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED) == 0) walk.bytes += qint64(r.to - r.from);
    }
  }
  return 0;
}

}  // namespace

qint64 dropCleanPagesFrom(const QString& first, const QString& until) {
  Walk walk{first, until};
  // The loader's list is held still while it is walked: no object leaves
  // (or is unmapped) under the walk.
  dl_iterate_phdr(&dropObject, &walk);
  return walk.bytes;
}
#else
qint64 dropCleanPagesFrom(const QString&, const QString&) { return 0; }
#endif

void dropMediaPagesWhenIdle(QObject* owner, std::function<bool()> busy, qint64 quietMs) {
  auto* timer = new QTimer(owner);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto idle = std::make_shared<ui::IdleTrim>(quietMs);
  QObject::connect(timer, &QTimer::timeout, timer, [clock, idle, busy = std::move(busy)] {
    if (!idle->due(ui::framesPainted(), clock->elapsed())) return;
    if (busy && busy()) return;
    dropCleanPagesFrom(kMediaLibraryName);
  });
  timer->start(1000);
}

}  // namespace media
