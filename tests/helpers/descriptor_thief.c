/* Preloaded into a test process (LD_PRELOAD), this takes a descriptor away from the code that
 * reads it at the very moment it reads: what a program thread racing the reader does now and
 * then, made certain.
 *
 * After plinx_thief_arm(fd, way, every), every `every`-th read(2) or pread(2) of the number fd
 * first puts something else on it, and then reads as asked: way 0 puts /dev/zero there, way
 * 1 the read end of an empty pipe whose write end stays open, way 2 nothing (the number is
 * closed). plinx_thief_thefts() says how often it did.
 *
 * Once plinx_follow_reads(1) is called, plinx_last_read_fd holds the number that the process
 * last read (or pread) from. plinx_swapper_start(hold) starts a thread that puts /dev/zero and
 * then a /dev/urandom of its own on that number, over and over, leaving each there for `hold`
 * nanoseconds (0: as short as it can), until plinx_swapper_stop(), which returns how many
 * times it swapped: a racing thread that needs no interpreter lock, and follows its victim
 * to every new descriptor (closing the number it leaves behind). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum { kZeros = 0, kPipe = 1, kClose = 2 };

static atomic_int armed_fd = -1;
static atomic_int armed_way;
static atomic_long armed_every;
static atomic_long reads_seen;
static atomic_long thefts;

void plinx_thief_arm(int fd, int way, long every) {
  atomic_store(&armed_way, way);
  atomic_store(&armed_every, every);
  atomic_store(&reads_seen, 0);
  atomic_store(&armed_fd, fd);
}

long plinx_thief_thefts(void) { return atomic_load(&thefts); }

static void take_away(int fd) {
  const int way = atomic_load(&armed_way);
  if (way == kClose) {
    close(fd);
  } else if (way == kPipe) {
    int ends[2];
    if (pipe(ends) != 0) return;
    dup2(ends[0], fd);
    close(ends[0]); /* the write end stays open: a read would wait for it for good */
  } else {
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (zero < 0) return;
    dup2(zero, fd);
    close(zero);
  }
  atomic_fetch_add(&thefts, 1);
}

static atomic_int following;
atomic_int plinx_last_read_fd = -1;

void plinx_follow_reads(int on) { atomic_store(&following, on); }

static void before_reading(int fd) {
  if (atomic_load(&following)) atomic_store(&plinx_last_read_fd, fd);
  if (fd < 0 || fd != atomic_load(&armed_fd)) return;
  if ((atomic_fetch_add(&reads_seen, 1) + 1) % atomic_load(&armed_every) == 0) take_away(fd);
}

ssize_t read(int fd, void* buffer, size_t length) {
  static ssize_t (*next)(int, void*, size_t) = NULL;
  if (next == NULL) next = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  before_reading(fd);
  return next(fd, buffer, length);
}

ssize_t pread(int fd, void* buffer, size_t length, off_t offset) {
  static ssize_t (*next)(int, void*, size_t, off_t) = NULL;
  if (next == NULL) next = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  before_reading(fd);
  return next(fd, buffer, length, offset);
}

ssize_t pread64(int fd, void* buffer, size_t length, off_t offset) {
  return pread(fd, buffer, length, offset);
}

static pthread_t swapper;
static atomic_int swapping;
static atomic_long swaps;
static long hold_ns;

/* Spins rather than sleeps: a sleep lasts at least the scheduler's slack, tens of
 * microseconds. */
static void hold(void) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < hold_ns);
}

static void* swap_until_stopped(void* unused) {
  (void)unused;
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  const int urandom = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  int victim = -1;
  while (atomic_load(&swapping) && zero >= 0 && urandom >= 0) {
    const int fd = atomic_load(&plinx_last_read_fd);
    if (fd < 0) continue;
    /* The reader has moved on to a new descriptor, and left the old number to the program:
     * this thread closes it, or the swaps would fill the descriptor table. */
    if (fd != victim && victim >= 0) close(victim);
    victim = fd;
    dup2(zero, fd);
    hold();
    dup2(urandom, fd);
    hold();
    atomic_fetch_add(&swaps, 1);
  }
  return NULL;
}

int plinx_swapper_start(long hold) {
  hold_ns = hold;
  atomic_store(&swaps, 0);
  atomic_store(&swapping, 1);
  return pthread_create(&swapper, NULL, swap_until_stopped, NULL);
}

long plinx_swapper_stop(void) {
  atomic_store(&swapping, 0);
  pthread_join(swapper, NULL);
  return atomic_load(&swaps);
}
