//! Tries the thread parker that parking_lot_core builds on the windows-sys stand-in, the way
//! librsvg's crates use it: a timed condition-variable wait that times out, one that another
//! thread ends, and a lock that threads contend for, so that they park and are woken. Built with
//! debug assertions, so that parking_lot_core checks each status the system returns. Exits with
//! a panic's message where one of them does not hold.
use parking_lot::{Condvar, Mutex};
use std::sync::Arc;
use std::thread;
use std::time::{Duration, Instant};

fn main() {
    let unnotified = (Mutex::new(()), Condvar::new());
    let mut guard = unnotified.0.lock();
    let start = Instant::now();
    let timeout = Duration::from_millis(300);
    let result = unnotified.1.wait_for(&mut guard, timeout);
    let waited = start.elapsed();
    assert!(result.timed_out(), "a timed wait that nobody ended did not time out");
    assert!(waited >= timeout, "a timed wait of {:?} ended after {:?}", timeout, waited);
    drop(guard);

    let flag = Arc::new((Mutex::new(false), Condvar::new()));
    let notifier = {
        let flag = Arc::clone(&flag);
        thread::spawn(move || {
            thread::sleep(Duration::from_millis(50));
            *flag.0.lock() = true;
            flag.1.notify_one();
        })
    };
    let mut set = flag.0.lock();
    while !*set {
        let result = flag.1.wait_for(&mut set, Duration::from_secs(20));
        assert!(!result.timed_out(), "a notification did not end a timed wait");
    }
    drop(set);
    notifier.join().unwrap();

    // Each holder yields now and then with the lock held, so that the others park on it.
    let threads = 8;
    let rounds = 20_000u64;
    let counter = Arc::new(Mutex::new(0u64));
    let workers: Vec<_> = (0..threads)
        .map(|_| {
            let counter = Arc::clone(&counter);
            thread::spawn(move || {
                for _ in 0..rounds {
                    let mut count = counter.lock();
                    *count += 1;
                    if *count % 500 == 0 {
                        thread::yield_now();
                    }
                }
            })
        })
        .collect();
    for worker in workers {
        worker.join().unwrap();
    }
    assert_eq!(*counter.lock(), threads * rounds, "contended increments were lost");
    println!("parking_lot on the windows-sys stand-in: timed waits and contended locking hold");
}
