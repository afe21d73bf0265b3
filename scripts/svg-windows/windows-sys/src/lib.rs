//! windows-sys 0.36.1 for librsvg's vendored crates, in place of the source that Debian's librsvg
//! tarball leaves out: the declarations parking_lot_core 0.9.3 uses (its thread parker, by keyed
//! events or WaitOnAddress), at the paths, under the features and with the types windows-sys
//! 0.36.1 gives them, written from the Windows API's documented declarations. The crate's own
//! Cargo.toml (its features and its dependencies) is kept as Debian ships it.
//! scripts/build-svg-windows stops the build where any other crate uses windows-sys.
#![no_std]
#![allow(non_snake_case, non_camel_case_types, clippy::upper_case_acronyms)]

pub mod core {
    /// A pointer to a constant null-terminated string of 8-bit characters (LPCSTR).
    pub type PCSTR = *const u8;
}

#[cfg(feature = "Win32")]
pub mod Win32 {
    #[cfg(feature = "Win32_Foundation")]
    pub mod Foundation {
        pub type BOOL = i32;
        pub type BOOLEAN = u8;
        pub type HANDLE = isize;
        pub type HINSTANCE = isize;
        pub type NTSTATUS = i32;
        pub type WIN32_ERROR = u32;
        /// What GetProcAddress returns: the address of a function, null when it is not there.
        pub type FARPROC = ::core::option::Option<unsafe extern "system" fn() -> isize>;

        pub const STATUS_SUCCESS: NTSTATUS = 0;
        pub const STATUS_TIMEOUT: NTSTATUS = 0x102;
        pub const ERROR_TIMEOUT: WIN32_ERROR = 1460;

        #[link(name = "kernel32")]
        extern "system" {
            pub fn CloseHandle(hobject: HANDLE) -> BOOL;
            pub fn GetLastError() -> WIN32_ERROR;
        }
    }

    #[cfg(feature = "Win32_System")]
    pub mod System {
        #[cfg(feature = "Win32_System_LibraryLoader")]
        pub mod LibraryLoader {
            #[cfg(feature = "Win32_Foundation")]
            #[link(name = "kernel32")]
            extern "system" {
                pub fn GetModuleHandleA(
                    lpmodulename: crate::core::PCSTR,
                ) -> crate::Win32::Foundation::HINSTANCE;
                pub fn GetProcAddress(
                    hmodule: crate::Win32::Foundation::HINSTANCE,
                    lpprocname: crate::core::PCSTR,
                ) -> crate::Win32::Foundation::FARPROC;
            }
        }

        #[cfg(feature = "Win32_System_SystemServices")]
        pub mod SystemServices {
            pub const GENERIC_READ: u32 = 0x8000_0000;
            pub const GENERIC_WRITE: u32 = 0x4000_0000;
        }

        #[cfg(feature = "Win32_System_WindowsProgramming")]
        pub mod WindowsProgramming {
            pub const INFINITE: u32 = 0xFFFF_FFFF;
        }
    }
}
