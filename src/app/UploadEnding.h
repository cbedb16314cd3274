#pragma once

// How a click of Upload ended, as the Upload command decided it.
enum class UploadEnding {
    NoPortOpen,       // "Please connect to device on serial port."
    ImageMissing,     // nothing exists at the image path
    NoProgressThread, // the progress thread could not start ("UI Error.")
    ImageRefused,     // the procedure refused the image (it returned -1)
    Failed,           // an answer was negative or missing (it returned 0)
    Succeeded,        // the device acknowledged everything
};
